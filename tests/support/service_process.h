#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marvox/host_platform/host_processes.h"

namespace marvox::testing {

// How a program is started: the file started and the words before the
// program's own arguments.
struct ProgramStart {
  std::filesystem::path file;
  std::vector<std::string> words;
};

// How to run one build of the device service: the program, the words before
// its own arguments, and how it names a path of this machine.
struct ServiceBuild {
  std::string name;
  std::filesystem::path program;
  std::vector<std::string> prefix;
  std::function<std::string(const std::filesystem::path&)> pathForService;
  // A shared library and a program of the same build, by their base names.
  std::function<std::filesystem::path(const std::string&)> library;
  std::function<std::filesystem::path(const std::string&)> executable;
  // How a program of the build, by its base name, is started.
  std::function<ProgramStart(const std::string&)> start;
  // Whether the token file is made here before the service starts.
  bool tokenMadeHere = false;
};

// marvox-device beside the running test program.
ServiceBuild ThisServiceBuild();
// On Linux, the Windows build of the service run under Wine, when that
// build has been made; nothing otherwise.
std::optional<ServiceBuild> WineServiceBuild();

// The device service started for one test, listening on a free loopback
// port with its token file, port file and log in folder; stopped after it.
class ServiceProcess {
public:
  ServiceProcess(const std::filesystem::path& folder, std::vector<std::string> arguments = {},
                 const ServiceBuild& build = ThisServiceBuild());
  // Kills it if it still runs: most tests have no need of a clean stop.
  ~ServiceProcess();

  bool started() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::filesystem::path& tokenFile() const { return tokenFile_; }
  // What it has logged so far.
  std::string Log() const;
  // Asks it to stop as an operator would, and gives its exit status.
  std::optional<int> Stop(platform::StopRequest how = platform::StopRequest::Interrupt,
                          std::chrono::milliseconds patience = std::chrono::seconds(20));
  platform::HostProcess& process() { return *process_; }

private:
  std::filesystem::path tokenFile_, logFile_;
  std::unique_ptr<platform::HostProcess> process_;
  std::uint16_t port_ = 0;
  std::string token_;
};

}  // namespace marvox::testing
