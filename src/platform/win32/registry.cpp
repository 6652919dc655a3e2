#include <windows.h>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {
namespace {

// The predefined keys are 32-bit values that the 64-bit API takes sign
// extended; every other key is an HKEY as the API handed it out.
HKEY ApiKey(platform::RegistryKey key) {
  for (const auto& predefined : platform::kPredefinedKeys) {
    if (key == predefined.handle) {
      return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(key)));
    }
  }
  return reinterpret_cast<HKEY>(key);
}

}  // namespace

platform::RegistryStatus Win32Registry::OpenKey(platform::RegistryKey parent, std::u16string_view path,
                                                std::uint32_t access, platform::RegistryKey& opened) {
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(ApiKey(parent), Wide(path).c_str(), 0, access, &key);
  if (status == ERROR_SUCCESS) opened = reinterpret_cast<platform::RegistryKey>(key);
  return status;
}

platform::RegistryStatus Win32Registry::CreateKey(platform::RegistryKey parent, std::u16string_view path,
                                                  std::uint32_t access, platform::RegistryKey& opened) {
  HKEY key = nullptr;
  const LONG status =
      RegCreateKeyExW(ApiKey(parent), Wide(path).c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) opened = reinterpret_cast<platform::RegistryKey>(key);
  return status;
}

platform::RegistryStatus Win32Registry::QueryValue(platform::RegistryKey key, std::u16string_view name,
                                                   std::uint32_t& type, std::uint8_t* data, std::uint32_t& size) {
  DWORD valueType = 0;
  DWORD bytes = size;
  const LONG status = RegQueryValueExW(ApiKey(key), Wide(name).c_str(), nullptr, &valueType, data, &bytes);
  type = valueType;
  size = bytes;
  return status;
}

platform::RegistryStatus Win32Registry::SetValue(platform::RegistryKey key, std::optional<std::u16string_view> name,
                                                 std::uint32_t type, std::span<const std::uint8_t> data) {
  const std::wstring wideName = name ? Wide(*name) : std::wstring();
  return RegSetValueExW(ApiKey(key), name ? wideName.c_str() : nullptr, 0, type, data.data(),
                        static_cast<DWORD>(data.size()));
}

platform::RegistryStatus Win32Registry::CloseKey(platform::RegistryKey key) { return RegCloseKey(ApiKey(key)); }

platform::RegistryStatus Win32Registry::DeleteTree(platform::RegistryKey key, std::u16string_view path) {
  return RegDeleteTreeW(ApiKey(key), path.empty() ? nullptr : Wide(path).c_str());
}

}  // namespace marvox::win32
