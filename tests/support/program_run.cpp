#include "program_run.h"

#include <atomic>
#include <fstream>

#include "marvox/host_platform/host_processes.h"

namespace marvox::testing {

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds patience) {
  static std::atomic<int> runs = 0;
  const auto output = std::filesystem::temp_directory_path() /
                      ("marvox-program-run-" + std::to_string(platform::ThisProcessId()) + "-" + std::to_string(runs++));
  ProgramRun run;
  if (const auto process = platform::HostProcess::Start(program, arguments, output)) {
    run.status = process->WaitForExit(patience);
    if (!run.status) process->Kill();
  }
  std::ifstream in(output, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  return run;
}

}  // namespace marvox::testing
