#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// For the programs that host the module and their tests: programs of the
// machine itself, started with this process's environment and folder.
namespace marvox::platform {

// How an operator asks a program to stop: Ctrl+C at its terminal (SIGINT),
// or the system's request (SIGTERM). On Windows both are the console's
// break event.
enum class StopRequest { interrupt, terminate };

class HostProcess {
public:
  // Arguments are UTF-8. Its standard output and error are appended to
  // outputFile, or are this process's when none is given. Nothing when the
  // program cannot be started.
  static std::unique_ptr<HostProcess> Start(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            const std::filesystem::path& outputFile = {});
  // Kills a process that still runs, and waits for it.
  virtual ~HostProcess() = default;
  virtual void RequestStop(StopRequest how) = 0;
  virtual void Kill() = 0;
  // Its exit status, once it has ended within timeout.
  virtual std::optional<int> Wait(std::chrono::milliseconds timeout) = 0;
};

// The file name this platform gives the program called base.
std::string ExecutableFileName(std::string_view base);

}  // namespace marvox::platform
