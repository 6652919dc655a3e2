#include "running_service.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "marvox/host/service_token.h"
#include "marvox/host_platform/host_modules.h"

namespace marvox::bench {

RunningService::RunningService(const std::filesystem::path& folder) {
  const auto tokenFile = folder / "service.token";
  const auto portFile = folder / "service.port";
  const auto token = host::EnsureServiceToken(tokenFile);
  if (!token.token) throw std::runtime_error(token.problem);
  token_ = *token.token;
  process_ = platform::HostProcess::Start(
      platform::ThisProgramFolder() / platform::ExecutableFileName("marvox-device"),
      // Its connections wait while the baselines run, which under Wine takes minutes.
      {"serve", "--port", "0", "--port-file", portFile.string(), "--token-file", tokenFile.string(), "--idle-timeout",
       "86400"},
      folder / "service.log");
  if (!process_) throw std::runtime_error("cannot start marvox-device");
  // Under Wine a program may take seconds to start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(std::ifstream(portFile) >> port_) || port_ == 0) {
    if (process_->WaitForExit(std::chrono::milliseconds(5)) || std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the service did not start; see " + (folder / "service.log").string());
  }
}

}  // namespace marvox::bench
