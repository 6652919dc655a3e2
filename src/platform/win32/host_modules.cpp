#include <windows.h>

#include <vector>

#include "marvox/host_platform/host_modules.h"

namespace marvox::platform {

ModuleHandle LoadHostLibrary(const std::filesystem::path& path) {
  return reinterpret_cast<ModuleHandle>(LoadLibraryW(path.wstring().c_str()));
}

std::string SharedLibraryFileName(std::string_view base) { return std::string(base) + ".dll"; }

void EnterDeviceRoot() {
  wchar_t windows[MAX_PATH] = {};
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length >= 3 && length < MAX_PATH) SetCurrentDirectoryW(std::wstring(windows, 3).c_str());
}

std::filesystem::path ThisProgramFolder() { return ThisProgramPath().parent_path(); }

std::filesystem::path ThisProgramPath() {
  std::vector<wchar_t> name(MAX_PATH);
  DWORD length = 0;
  while ((length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()))) == name.size()) {
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(std::wstring(name.data(), length));
}

}  // namespace marvox::platform
