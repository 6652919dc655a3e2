#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "marvox/host_platform/desktop_user.h"
#include "marvox/host_platform/environment.h"
#include "marvox/text/utf16.h"
#include "wide.h"

namespace marvox::platform {
namespace {

std::wstring WideName(std::string_view name) { return win32::Wide(text::FromUtf8(name).value_or(u"")); }

}  // namespace

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  const auto wideName = WideName(name);
  std::vector<wchar_t> value(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size())
      return text::ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(value.data()), length));
    value.resize(length + 1);
  }
}

void SetEnvironmentValue(std::string_view name, const std::optional<std::string>& value) {
  const auto wideValue = value ? win32::Wide(text::FromUtf8(*value).value_or(u"")) : std::wstring();
  SetEnvironmentVariableW(WideName(name).c_str(), value ? wideValue.c_str() : nullptr);
}

std::filesystem::path UserSettingsFolder() {
  if (const auto appData = EnvironmentVariable(DesktopUserFolderNames().config); appData && !appData->empty())
    return std::filesystem::path(*text::FromUtf8(*appData)) / "marvox-remote";
  // A process started without the user's environment still has the user's profile.
  wchar_t* known = nullptr;
  std::filesystem::path folder;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK) folder = known;
  CoTaskMemFree(known);
  if (folder.empty()) folder = std::filesystem::temp_directory_path();
  return folder / "marvox-remote";
}

}  // namespace marvox::platform
