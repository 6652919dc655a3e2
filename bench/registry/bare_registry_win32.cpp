// The bare registry: the module's key opened once, values set and read with
// the registry functions themselves.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "bare_registry.h"

namespace marvox::bench {

struct BareRegistryValue::Parts {
  HKEY key = nullptr;
  std::wstring name;
};

BareRegistryValue::BareRegistryValue(std::u16string_view keyPath, std::u16string_view valueName)
    : parts_(std::make_unique<Parts>()) {
  const std::wstring path(keyPath.begin(), keyPath.end());
  parts_->name.assign(valueName.begin(), valueName.end());
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &parts_->key) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot open the module's key");
  }
}

BareRegistryValue::~BareRegistryValue() { RegCloseKey(parts_->key); }

void BareRegistryValue::Set(std::u16string_view text) {
  std::wstring data(text.begin(), text.end());
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  if (RegSetValueExW(parts_->key, parts_->name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     bytes) != ERROR_SUCCESS) {
    throw std::runtime_error("RegSetValueExW failed");
  }
}

void BareRegistryValue::Get() {
  BYTE buffer[256];
  DWORD type = 0, size = sizeof buffer;
  if (RegQueryValueExW(parts_->key, parts_->name.c_str(), nullptr, &type, buffer, &size) != ERROR_SUCCESS) {
    throw std::runtime_error("RegQueryValueExW failed");
  }
}

}  // namespace marvox::bench
