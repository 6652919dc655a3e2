#include <windows.h>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {

std::optional<platform::SharedBlockHandle> Win32SharedMemory::CreateOrOpen(std::u16string_view name,
                                                                          std::uint32_t size) {
  const HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, Wide(name).c_str());
  if (!block) return std::nullopt;
  return reinterpret_cast<platform::SharedBlockHandle>(block);
}

std::optional<platform::SharedView> Win32SharedMemory::MapView(platform::SharedBlockHandle block) {
  void* bytes = MapViewOfFile(reinterpret_cast<HANDLE>(block), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (!bytes) return std::nullopt;
  // The view's extent: a block that someone else created may be smaller
  // than the one asked for.
  MEMORY_BASIC_INFORMATION region{};
  VirtualQuery(bytes, &region, sizeof region);
  return platform::SharedView{static_cast<std::uint8_t*>(bytes), region.RegionSize};
}

void Win32SharedMemory::Unmap(const platform::SharedView& view) { UnmapViewOfFile(view.bytes); }

void Win32SharedMemory::Close(platform::SharedBlockHandle block) { CloseHandle(reinterpret_cast<HANDLE>(block)); }

}  // namespace marvox::win32
