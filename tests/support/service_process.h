#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_socket.h"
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
  // Whether the token file, with the key file and the pin, is made here
  // before the service starts.
  bool tokenMadeHere = false;
};

// On Linux, how to run a program of a Windows build ("windows", or the
// 32-bit "windows-x86") under Wine, when that build has made it.
std::optional<ProgramStart> UnderWine(const std::string& build, const std::string& program);
// A path of this machine as Wine's programs name it (drive Z is the root).
std::string WindowsPathOf(const std::filesystem::path& path);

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
  // The fingerprint of its certificate; empty for a plain service.
  const std::string& pin() const { return pin_; }
  bool plain() const { return pin_.empty(); }
  const std::filesystem::path& tokenFile() const { return tokenFile_; }
  // A connection of its link (inside TLS, pinned, unless it is plain).
  std::unique_ptr<FrameSocket> Connect() const;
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
  std::string token_, pin_;
};

}  // namespace marvox::testing
