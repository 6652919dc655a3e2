#include <windows.h>

#include "system_baselines.h"

namespace marvox::bench {

std::u16string SystemProfileString(const std::u16string& section, const std::u16string& key,
                                   const std::filesystem::path& file) {
  wchar_t value[256];
  const DWORD length = GetPrivateProfileStringW(reinterpret_cast<const wchar_t*>(section.c_str()),
                                                reinterpret_cast<const wchar_t*>(key.c_str()), L"", value, 256,
                                                file.wstring().c_str());
  return std::u16string(reinterpret_cast<const char16_t*>(value), length);
}

void FlushSystemProfileCache(const std::filesystem::path& file) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.wstring().c_str());
}

}  // namespace marvox::bench
