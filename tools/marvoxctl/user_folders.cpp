#include "user_folders.h"

#include <cstdlib>
#include <string_view>

#include "marvox/host_platform/desktop_user.h"
#include "marvox/text/utf16.h"

namespace marvox::client {
namespace {

constexpr const char* kFolderName = "marvox-remote";

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A folder named by a variable, else one below the home folder.
std::filesystem::path UserFolder(const Environment& environment, const char* variable, const char* belowHome) {
  if (const auto folder = environment(variable)) return PathFromUtf8(*folder) / kFolderName;
  const auto home = environment(kWindows ? "USERPROFILE" : "HOME");
  return PathFromUtf8(home.value_or(".")) / belowHome / kFolderName;
}

}  // namespace

Environment ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
#ifdef _WIN32
    // The wide environment, so that names beyond the ANSI code page survive.
    const std::string_view ascii = name;
    const wchar_t* value = _wgetenv(std::wstring(ascii.begin(), ascii.end()).c_str());
    if (!value || !*value) return std::nullopt;
    const std::wstring_view wide = value;
    return text::ToUtf8(std::u16string(wide.begin(), wide.end()));
#else
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
#endif
  };
}

std::filesystem::path ConfigFolder(const Environment& environment) {
  return kWindows ? UserFolder(environment, "APPDATA", "AppData/Roaming")
                  : UserFolder(environment, "XDG_CONFIG_HOME", ".config");
}

std::filesystem::path DataFolder(const Environment& environment) {
  return kWindows ? UserFolder(environment, "LOCALAPPDATA", "AppData/Local")
                  : UserFolder(environment, "XDG_DATA_HOME", ".local/share");
}

std::string UserName(const Environment& environment) {
  if (auto name = platform::CurrentUserName(); !name.empty()) return name;
  for (const char* variable : {kWindows ? "USERNAME" : "USER", "LOGNAME"}) {
    if (auto name = environment(variable)) return *name;
  }
  return "unknown";
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace marvox::client
