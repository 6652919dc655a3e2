#include <windows.h>

#include <string>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {

platform::ModuleHandle Win32Libraries::LoadedModule(std::u16string_view name) {
  return reinterpret_cast<platform::ModuleHandle>(GetModuleHandleW(Wide(name).c_str()));
}

platform::ModuleHandle Win32Libraries::Load(std::u16string_view path) {
  return reinterpret_cast<platform::ModuleHandle>(LoadLibraryW(Wide(path).c_str()));
}

// The desktop looks exports up by 8-bit name; exported names are ASCII, so a
// name with any other unit names no export.
platform::ExportedFunction Win32Libraries::FindExport(platform::ModuleHandle module, std::u16string_view name) {
  std::string narrow;
  for (const char16_t unit : name) {
    if (unit == 0 || unit > 0x7F) return nullptr;
    narrow += static_cast<char>(unit);
  }
  return reinterpret_cast<platform::ExportedFunction>(GetProcAddress(reinterpret_cast<HMODULE>(module), narrow.c_str()));
}

void Win32Libraries::Unload(platform::ModuleHandle module) { FreeLibrary(reinterpret_cast<HMODULE>(module)); }

}  // namespace marvox::win32
