#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "marvox/host_platform/host_processes.h"

namespace marvox::bench {

// marvox-device serve of this build, started for a benchmark on a free
// loopback port with a token and its log (standard error) in folder, at the
// default log level as an operator runs it: inside TLS, or in plain text
// (serve --plain). Ended with the object.
class RunningService {
public:
  RunningService(const std::filesystem::path& folder, bool plain);
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  // The pin of its certificate; none for a plain service.
  const std::optional<std::string>& pin() const { return pin_; }

private:
  std::unique_ptr<platform::HostProcess> process_;
  std::uint16_t port_ = 0;
  std::string token_;
  std::optional<std::string> pin_;
};

}  // namespace marvox::bench
