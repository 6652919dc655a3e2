#include "service_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "key_file.h"
#include "marvox/host/service_token.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "service_pairing.h"

namespace marvox::testing {
namespace fs = std::filesystem;

namespace {

// The value of option among the service's arguments, if given.
std::optional<std::string> OptionIn(const std::vector<std::string>& arguments, std::string_view option) {
  const auto found = std::find(arguments.begin(), arguments.end(), option);
  if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
  return *(found + 1);
}

}  // namespace

ServiceBuild ThisServiceBuild() {
  const auto executable = [](const std::string& base) {
    return platform::ThisProgramFolder() / platform::ExecutableFileName(base);
  };
  return {"ThisBuild", executable("marvox-device"), {}, [](const fs::path& path) { return path.string(); },
          [](const std::string& base) { return platform::ThisProgramFolder() / platform::SharedLibraryFileName(base); },
          executable, [executable](const std::string& base) { return ProgramStart{executable(base), {}}; }};
}

std::string WindowsPathOf(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (auto& character : text) character = character == '/' ? '\\' : character;
  return text;
}

std::optional<ProgramStart> UnderWine(const std::string& build, const std::string& program) {
#if defined(MARVOX_WINDOWS_BUILD_DIR) && defined(MARVOX_SOURCE_DIR)
  // Every program runs in the 64-bit build's Wine prefix, 32-bit ones too.
  const fs::path windows = MARVOX_WINDOWS_BUILD_DIR;
  const auto folder = build == "windows" ? windows : fs::path(MARVOX_SOURCE_DIR) / "build" / build;
  if (!fs::exists(folder / "bin" / program)) return std::nullopt;
  return ProgramStart{fs::path(MARVOX_SOURCE_DIR) / "cmake" / "wine-run.sh",
                 {(windows / "wine").string(), (folder / "bin" / program).string()}};
#else
  (void)build, (void)program;
  return std::nullopt;
#endif
}

std::optional<ServiceBuild> WineServiceBuild() {
  const auto service = UnderWine("windows", "marvox-device.exe");
  if (!service || !UnderWine("windows", "marvoxremote.dll")) return std::nullopt;
  const auto bin = fs::path(service->words.back()).parent_path();
  // The same runner and Wine prefix for every program of the build.
  const auto start = [service = *service, bin](const std::string& base) {
    return ProgramStart{service.file, {service.words.front(), (bin / (base + ".exe")).string()}};
  };
  return ServiceBuild{"WindowsBuildUnderWine", service->file, service->words, WindowsPathOf,
                      [bin](const std::string& base) { return bin / (base + ".dll"); },
                      [bin](const std::string& base) { return bin / (base + ".exe"); }, start,
                      // Wine turns the owner-only access list of a file it creates into Unix mode 0750,
                      // which a Linux client rightly refuses; the Linux side makes the token it reads.
                      true};
}

ServiceProcess::ServiceProcess(const fs::path& folder, std::vector<std::string> arguments, const ServiceBuild& build)
    : tokenFile_(folder / "service.token"), logFile_(folder / "service.log") {
  fs::create_directories(folder);
  const bool plain = std::find(arguments.begin(), arguments.end(), "--plain") != arguments.end();
  const auto keyFile = fs::path(OptionIn(arguments, "--key-file").value_or(pairing::KeyFileBeside(tokenFile_).string()));
  if (build.tokenMadeHere) {
    const bool made = plain ? host::EnsureServiceToken(tokenFile_).token.has_value()
                            : pairing::EnsurePairing(tokenFile_, keyFile).made.has_value();
    if (!made) ADD_FAILURE() << "cannot make the token";
  }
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
  if (plain) return;
  if (!token.certificateSha256) ADD_FAILURE() << "the service did not pin its certificate in " << tokenFile_.string();
  pin_ = token.certificateSha256.value_or(std::string(tls::kFingerprintDigits, '0'));
}

std::unique_ptr<FrameSocket> ServiceProcess::Connect() const {
  return plain() ? std::make_unique<FrameSocket>(port_) : std::make_unique<FrameSocket>(port_, pin_);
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
