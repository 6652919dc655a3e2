// The bare registry: values set and read with the registry functions
// themselves, on the module's key opened once, or opened around each.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "bare_registry.h"

namespace marvox::bench {

namespace {

void SetValue(HKEY key, const std::wstring& name, std::u16string_view text) {
  std::wstring data(text.begin(), text.end());
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  if (RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("RegSetValueExW failed");
  }
}

void GetValue(HKEY key, const std::wstring& name) {
  BYTE buffer[256];
  DWORD type = 0, size = sizeof buffer;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer, &size) != ERROR_SUCCESS) {
    throw std::runtime_error("RegQueryValueExW failed");
  }
}

}  // namespace

struct BareRegistryValue::Parts {
  HKEY key = nullptr;
  std::wstring path, name;
};

BareRegistryValue::BareRegistryValue(std::u16string_view keyPath, std::u16string_view valueName)
    : parts_(std::make_unique<Parts>()) {
  parts_->path.assign(keyPath.begin(), keyPath.end());
  parts_->name.assign(valueName.begin(), valueName.end());
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parts_->path.c_str(), 0, KEY_ALL_ACCESS, &parts_->key) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot open the module's key");
  }
}

BareRegistryValue::~BareRegistryValue() { RegCloseKey(parts_->key); }

void BareRegistryValue::Set(std::u16string_view text) { SetValue(parts_->key, parts_->name, text); }

void BareRegistryValue::Get() { GetValue(parts_->key, parts_->name); }

void BareRegistryValue::SetOpeningTheKey(std::u16string_view text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, parts_->path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("RegCreateKeyExW failed");
  }
  SetValue(key, parts_->name, text);
  RegCloseKey(key);
}

void BareRegistryValue::GetOpeningTheKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parts_->path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    throw std::runtime_error("RegOpenKeyExW failed");
  }
  GetValue(key, parts_->name);
  RegCloseKey(key);
}

}  // namespace marvox::bench
