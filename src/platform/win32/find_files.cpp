#include <windows.h>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {

std::optional<platform::SearchHandle> Win32FileSystem::FindFirst(std::u16string_view path,
                                                                 platform::FindRecord& first) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(Wide(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  first.attributes = found.dwFileAttributes;
  return reinterpret_cast<platform::SearchHandle>(search);
}

void Win32FileSystem::FindClose(platform::SearchHandle search) { ::FindClose(reinterpret_cast<HANDLE>(search)); }

}  // namespace marvox::win32
