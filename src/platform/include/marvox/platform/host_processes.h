#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Programs of the machine itself that tests start and stop: the device
// service, the desktop client.
namespace marvox::platform {

// How an operator asks a program to stop: Ctrl+C at its terminal (SIGINT),
// or the system's request (SIGTERM). On Windows both are the console's
// break event.
enum class StopRequest { interrupt, terminate };

class HostProcess {
public:
  // Starts program with arguments; its standard output and error are appended
  // to outputFile. Nothing when it cannot be started.
  static std::unique_ptr<HostProcess> Start(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            const std::filesystem::path& outputFile);
  // Kills a process that still runs, and waits for it.
  virtual ~HostProcess() = default;
  virtual void RequestStop(StopRequest how) = 0;
  virtual void Kill() = 0;
  // Its exit status, once it has ended within timeout.
  virtual std::optional<int> Wait(std::chrono::milliseconds timeout) = 0;
};

}  // namespace marvox::platform
