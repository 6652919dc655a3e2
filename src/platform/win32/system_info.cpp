#include <windows.h>

#include <cstring>

#include "win32_platform.h"

namespace marvox::win32 {

static_assert(sizeof(OSVERSIONINFOW) == sizeof(platform::OsVersionRecord));

bool Win32SystemInfo::QueryVersion(platform::OsVersionRecord& record) {
  // A larger size names a larger record, which the system would write past
  // this one.
  if (record.size != sizeof record) return false;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return false;
  std::memcpy(&record, &info, sizeof record);
  return true;
}

bool Win32SystemInfo::QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) {
  return SystemParametersInfoW(parameter, units, buffer, 0) != FALSE;
}

}  // namespace marvox::win32
