#include <windows.h>

#include <vector>

#include "command_line.h"
#include "marvox/host_platform/autostart.h"

namespace marvox::platform {
namespace {

// The user's own list of programs that start at logon, in the user's session.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring WideName(std::string_view name) { return win32::Wide(text::FromUtf8(name).value_or(u"")); }

}  // namespace

std::string LogonStartPlace() { return "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"; }

bool RegisterLogonStart(std::string_view name, const std::filesystem::path& program,
                        const std::vector<std::string>& arguments) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const auto line = win32::CommandLine(program, arguments);
  const LSTATUS status = RegSetValueExW(key, WideName(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()),
                                        static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

std::optional<std::string> RegisteredLogonCommand(std::string_view name) {
  DWORD size = 0;
  const auto wideName = WideName(name);
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, wideName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::vector<wchar_t> line(size / sizeof(wchar_t) + 1);
  size = static_cast<DWORD>(line.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, wideName.c_str(), RRF_RT_REG_SZ, nullptr, line.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return text::ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(line.data())));
}

bool UnregisterLogonStart(std::string_view name) {
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  const LSTATUS status = RegDeleteValueW(key, WideName(name).c_str());
  RegCloseKey(key);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace marvox::platform
