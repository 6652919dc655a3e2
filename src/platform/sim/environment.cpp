#include <stdlib.h>

#include "marvox/host_platform/desktop_user.h"
#include "marvox/host_platform/environment.h"

namespace marvox::platform {

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  const char* value = getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void SetEnvironmentValue(std::string_view name, const std::optional<std::string>& value) {
  if (value) setenv(std::string(name).c_str(), value->c_str(), 1);
  else unsetenv(std::string(name).c_str());
}

std::filesystem::path UserSettingsFolder() {
  const auto& names = DesktopUserFolderNames();
  if (const auto config = EnvironmentVariable(names.config); config && !config->empty())
    return std::filesystem::path(*config) / "marvox-remote";
  const auto home = EnvironmentVariable(names.home);
  return std::filesystem::path(home.value_or("/tmp")) / names.configBelowHome / "marvox-remote";
}

}  // namespace marvox::platform
