#include "running_service.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "marvox/host/service_token.h"
#include "marvox/host_platform/host_modules.h"

namespace marvox::bench {

RunningService::RunningService(const std::filesystem::path& folder, bool plain) {
  std::filesystem::create_directories(folder);
  const auto tokenFile = folder / "service.token";
  const auto portFile = folder / "service.port";
  std::filesystem::remove(portFile);
  // Its connections wait while the baselines run, which under Wine takes minutes.
  std::vector<std::string> words = {"serve", "--port", "0", "--port-file", portFile.string(), "--token-file",
                                    tokenFile.string(), "--idle-timeout", "86400"};
  if (plain) words.push_back("--plain");
  process_ = platform::HostProcess::Start(
      platform::ThisProgramFolder() / platform::ExecutableFileName("marvox-device"), words, folder / "service.log");
  if (!process_) throw std::runtime_error("cannot start marvox-device");
  // Under Wine a program may take seconds to start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(std::ifstream(portFile) >> port_) || port_ == 0) {
    if (process_->WaitForExit(std::chrono::milliseconds(5)) || std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the service did not start; see " + (folder / "service.log").string());
  }
  // Made, and given the pin, by the service as it started.
  const auto token = host::ReadServiceToken(tokenFile);
  if (!token.token || (!plain && !token.certificateSha256)) throw std::runtime_error("no token: " + token.problem);
  token_ = *token.token;
  if (!plain) pin_ = token.certificateSha256;
}

}  // namespace marvox::bench
