#include <dlfcn.h>

#include <map>
#include <mutex>

#include "device_paths.h"
#include "marvox/sim/device.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "posix_platform.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

void* OpenLibrary(const fs::path& host) { return dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL); }

// Every device process has the device's core library loaded, as on the
// device; here it is loaded on the first question about it, once per device.
void* CoreLibraryOf(const fs::path& folder) {
  static std::mutex lock;
  static std::map<fs::path, void*> loaded;
  std::lock_guard guard(lock);
  auto& core = loaded[folder];
  if (!core) {
    if (const auto host = HostPath(u"\\Windows\\coredll.dll")) core = OpenLibrary(*host);
  }
  return core;
}

}  // namespace

platform::ModuleHandle DeviceLibraries::LoadedModule(std::u16string_view name) {
  if (!text::EqualsIgnoreCase(name, u"coredll") && !text::EqualsIgnoreCase(name, u"coredll.dll")) return 0;
  const auto folder = DeviceFolderIfAvailable();
  return folder ? reinterpret_cast<platform::ModuleHandle>(CoreLibraryOf(*folder)) : 0;
}

// A library is a shared object, whatever its name ends in.
platform::ModuleHandle DeviceLibraries::Load(std::u16string_view path) {
  const auto host = HostPath(path);
  std::error_code error;  // a name the host refuses (too long, say) names no library
  if (!host || !fs::is_regular_file(*host, error)) return 0;
  return reinterpret_cast<platform::ModuleHandle>(OpenLibrary(*host));
}

platform::ExportedFunction DeviceLibraries::FindExport(platform::ModuleHandle module, std::u16string_view name) {
  const auto symbol = text::ToUtf8(name);
  if (!module || !symbol) return nullptr;
  return reinterpret_cast<platform::ExportedFunction>(dlsym(reinterpret_cast<void*>(module), symbol->c_str()));
}

void DeviceLibraries::Unload(platform::ModuleHandle module) {
  if (module) dlclose(reinterpret_cast<void*>(module));
}

}  // namespace marvox::sim
