#include <dlfcn.h>
#include <unistd.h>

#include "marvox/host_platform/host_modules.h"

namespace marvox::platform {

ModuleHandle LoadHostLibrary(const std::filesystem::path& path) {
  return reinterpret_cast<ModuleHandle>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

std::string SharedLibraryFileName(std::string_view base) { return "lib" + std::string(base) + ".so"; }

void EnterDeviceRoot() {}

std::filesystem::path ThisProgramPath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path ThisProgramFolder() { return ThisProgramPath().parent_path(); }

}  // namespace marvox::platform
