#include "marvox/host_platform/autostart.h"

namespace marvox::platform {

// The simulated device is no desktop with a logon of its own.
std::string LogonStartPlace() { return {}; }

bool RegisterLogonStart(std::string_view, const std::filesystem::path&, const std::vector<std::string>&) {
  return false;
}

std::optional<std::string> RegisteredLogonCommand(std::string_view) { return std::nullopt; }

bool UnregisterLogonStart(std::string_view) { return true; }

}  // namespace marvox::platform
