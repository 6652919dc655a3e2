#pragma once
#include <gtest/gtest.h>

#include <fstream>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "test_device.h"

namespace marvox {

using namespace std::chrono_literals;

struct ToolRun {
  std::optional<int> status;
  std::string output;  // standard output and error
};

// The device-side tools as a user runs them, on this test's device.
class CommandLineTest : public testing::DeviceTest {
protected:
  ToolRun Run(const std::string& tool, const std::vector<std::string>& arguments) {
    const auto outputFile = HostPath(ScratchPath(u"output")).string() + std::to_string(runs_++);
    const auto process = platform::HostProcess::Start(
        platform::ThisProgramFolder() / platform::ExecutableFileName(tool), arguments, outputFile);
    if (!process) return {};
    ToolRun run{process->WaitForExit(20s), {}};
    std::ifstream in(outputFile, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), {});
    return run;
  }

private:
  int runs_ = 0;
};

}  // namespace marvox
