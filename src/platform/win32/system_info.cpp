#include <windows.h>

#include <cstring>

#include "win32_platform.h"

namespace marvox::win32 {

static_assert(sizeof(OSVERSIONINFOW) == sizeof(platform::OsVersionRecord));

bool Win32SystemInfo::QueryVersion(platform::OsVersionRecord& record) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = record.size;
  if (!GetVersionExW(&info)) return false;
  std::memcpy(&record, &info, sizeof record);
  return true;
}

bool Win32SystemInfo::QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) {
  return SystemParametersInfoW(parameter, units, buffer, 0) != FALSE;
}

}  // namespace marvox::win32
