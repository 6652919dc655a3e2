#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "marvox/host_platform/host_processes.h"
#include "scratch_folder.h"
#include "file_text.h"

// For the packaging tests: the machine's programs (cmake, cpack, dpkg-deb,
// unzip, the installed tools) run to their end in a folder of their own.
namespace marvox::testing {

struct CommandRun {
  std::optional<int> status;  // none when it did not start or end
  std::string output;         // standard output and error
};

// Runs a program (or, by a bare name, the one the PATH finds) with its
// output kept in a file of folder.
inline CommandRun RunCommand(const std::filesystem::path& folder, const std::filesystem::path& program,
                             std::vector<std::string> arguments) {
  static std::atomic<int> runs = 0;
  const auto outputFile = folder / ("command-" + std::to_string(runs++) + ".output");
  auto path = program;
  if (!program.has_parent_path()) {
    arguments.insert(arguments.begin(), program.string());
    path = "/usr/bin/env";
  }
  const auto process = platform::HostProcess::Start(path, arguments, outputFile);
  if (!process) return {};
  CommandRun run{process->WaitForExit(std::chrono::minutes(2)), {}};
  std::ifstream in(outputFile, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

}  // namespace marvox::testing
