#include "service_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "marvox/host/service_token.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"

namespace marvox::testing {
namespace fs = std::filesystem;

ServiceBuild ThisServiceBuild() {
  const auto executable = [](const std::string& base) {
    return platform::ThisProgramFolder() / platform::ExecutableFileName(base);
  };
  return {"ThisBuild", executable("marvox-device"), {}, [](const fs::path& path) { return path.string(); },
          [](const std::string& base) { return platform::ThisProgramFolder() / platform::SharedLibraryFileName(base); },
          executable, [executable](const std::string& base) { return ProgramStart{executable(base), {}}; }};
}

std::optional<ServiceBuild> WineServiceBuild() {
#if defined(MARVOX_WINDOWS_BUILD_DIR) && defined(MARVOX_SOURCE_DIR)
  const fs::path build = MARVOX_WINDOWS_BUILD_DIR;
  if (!fs::exists(build / "bin" / "marvox-device.exe") || !fs::exists(build / "bin" / "marvoxremote.dll"))
    return std::nullopt;
  // Wine sees this machine's root as drive Z.
  const auto windowsPath = [](const fs::path& path) {
    std::string text = "Z:" + fs::absolute(path).string();
    for (auto& character : text) character = character == '/' ? '\\' : character;
    return text;
  };
  const auto start = [build](const std::string& base) {
    return ProgramStart{fs::path(MARVOX_SOURCE_DIR) / "cmake" / "wine-run.sh",
                        {(build / "wine").string(), (build / "bin" / (base + ".exe")).string()}};
  };
  const auto service = start("marvox-device");
  return ServiceBuild{"WindowsBuildUnderWine", service.file, service.words, windowsPath,
                      [build](const std::string& base) { return build / "bin" / (base + ".dll"); },
                      [build](const std::string& base) { return build / "bin" / (base + ".exe"); }, start,
                      // Wine turns the owner-only access list of a file it creates into Unix mode 0750,
                      // which a Linux client rightly refuses; the Linux side makes the token it reads.
                      true};
#else
  return std::nullopt;
#endif
}

ServiceProcess::ServiceProcess(const fs::path& folder, std::vector<std::string> arguments, const ServiceBuild& build)
    : tokenFile_(folder / "service.token"), logFile_(folder / "service.log") {
  fs::create_directories(folder);
  if (build.tokenMadeHere && !host::EnsureServiceToken(tokenFile_).token) ADD_FAILURE() << "cannot make the token";
  // The port of a service started here before is not this one's.
  const auto portFile = folder / "service.port";
  fs::remove(portFile);
  std::vector<std::string> words = build.prefix;
  words.insert(words.end(), {"serve", "--port", "0", "--port-file", build.pathForService(portFile), "--token-file",
                             build.pathForService(tokenFile_)});
  words.insert(words.end(), arguments.begin(), arguments.end());
  process_ = platform::HostProcess::Start(build.program, words, logFile_);
  if (!process_) {
    ADD_FAILURE() << "cannot start " << build.program.string();
    return;
  }
  // Wine may take seconds to start a program, and a port file may be found
  // a moment before it can be read (seen under Wine): it is read until it
  // gives the port.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(std::ifstream(portFile) >> port_) || port_ == 0) {
    port_ = 0;
    if (process_->WaitForExit(std::chrono::milliseconds(5)) || std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the service did not start listening; its log:\n" << Log();
      return;
    }
  }
  const auto token = host::ReadServiceToken(tokenFile_);
  if (!token.token) ADD_FAILURE() << token.problem;
  token_ = token.token.value_or("");
}

ServiceProcess::~ServiceProcess() = default;

std::string ServiceProcess::Log() const {
  std::ifstream in(logFile_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<int> ServiceProcess::Stop(platform::StopRequest how, std::chrono::milliseconds patience) {
  process_->RequestStop(how);
  const auto status = process_->WaitForExit(patience);
  if (!status) {
    ADD_FAILURE() << "the service did not stop when asked; its log:\n" << Log();
    process_->Kill();
  }
  return status;
}

}  // namespace marvox::testing
