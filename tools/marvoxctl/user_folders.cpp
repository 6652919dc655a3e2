#include "user_folders.h"

#include "marvox/host_platform/desktop_user.h"
#include "marvox/host_platform/environment.h"

namespace marvox::client {
namespace {

constexpr const char* kFolderName = "marvox-remote";

// A folder named by a variable, else one below the home folder.
std::filesystem::path UserFolder(const Environment& environment, const char* variable, const char* belowHome) {
  if (const auto folder = environment(variable)) return PathFromUtf8(*folder) / kFolderName;
  const auto home = environment(platform::DesktopUserFolderNames().home);
  return PathFromUtf8(home.value_or(".")) / belowHome / kFolderName;
}

}  // namespace

Environment ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    auto value = platform::EnvironmentVariable(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
}

std::filesystem::path ConfigFolder(const Environment& environment) {
  const auto& names = platform::DesktopUserFolderNames();
  return UserFolder(environment, names.config, names.configBelowHome);
}

std::filesystem::path DataFolder(const Environment& environment) {
  const auto& names = platform::DesktopUserFolderNames();
  return UserFolder(environment, names.data, names.dataBelowHome);
}

std::string UserName(const Environment& environment) {
  if (auto name = platform::CurrentUserName(); !name.empty()) return name;
  for (const char* variable : {platform::DesktopUserFolderNames().userName, "LOGNAME"}) {
    if (auto name = environment(variable)) return *name;
  }
  return "unknown";
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace marvox::client
