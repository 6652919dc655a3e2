#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

#include "device_entries.h"
#include "device_paths.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "sim_platform.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

std::string LoaderName(const Descriptor& file) { return "/proc/self/fd/" + std::to_string(file.get()); }

// A library is mapped from the descriptor it was found by, so that the
// loader opens the very file that was checked, whatever its path leads to
// by then. The loader knows a library by each descriptor name it was loaded
// by for as long as it stays loaded, and would answer a load through a new
// descriptor of the same number, of another file perhaps, with it. So a
// library keeps the descriptor it was first loaded by, open, until it is
// gone, and is loaded again by that one. Loads and unloads take turns:
// that descriptor is then never closed while a load uses its name.
class LibrariesByDescriptor {
public:
  void* Load(Descriptor file) {
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return nullptr;
    std::lock_guard guard(lock_);
    for (auto& [library, held] : held_) {
      if (held.device != status.st_dev || held.file != status.st_ino) continue;
      void* again = dlopen(LoaderName(held.descriptor).c_str(), RTLD_NOW | RTLD_LOCAL);
      if (again) ++held.loads;
      return again;
    }
    void* library = dlopen(LoaderName(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) held_[library] = Held{1, std::move(file), status.st_dev, status.st_ino};
    return library;
  }

  void Unload(void* library) {
    std::lock_guard guard(lock_);
    dlclose(library);
    const auto found = held_.find(library);
    if (found == held_.end() || --found->second.loads > 0) return;
    // One that cannot be unloaded (C++ code may make it so) stays, and keeps its descriptor.
    if (void* stays = dlopen(LoaderName(found->second.descriptor).c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(stays);
      return;
    }
    held_.erase(found);
  }

private:
  struct Held {
    std::size_t loads = 0;
    Descriptor descriptor;
    dev_t device = 0;
    ino_t file = 0;
  };
  // Recursive: a library's constructor may load another.
  std::recursive_mutex lock_;
  std::map<void*, Held> held_;
};

LibrariesByDescriptor& Loaded() {
  static auto* loaded = new LibrariesByDescriptor;  // libraries may be unloaded at exit, after statics are gone
  return *loaded;
}

// The library at a device path: a file, reached through no link.
void* LoadDeviceLibrary(std::u16string_view path) {
  DeviceEntry entry;
  if (FindEntry(path, entry) != platform::FileError::None || entry.name.empty()) return nullptr;
  Descriptor file(openat(entry.folder.get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  return Loaded().Load(std::move(file));
}

// Every device process has the device's core library loaded, as on the
// device; here it is loaded on the first question about it, once per device.
void* CoreLibraryOf(const fs::path& folder) {
  static std::mutex lock;
  static std::map<fs::path, void*> loaded;
  std::lock_guard guard(lock);
  auto& core = loaded[folder];
  if (!core) core = LoadDeviceLibrary(u"\\Windows\\coredll.dll");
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
  return reinterpret_cast<platform::ModuleHandle>(LoadDeviceLibrary(path));
}

platform::ExportedFunction DeviceLibraries::FindExport(platform::ModuleHandle module, std::u16string_view name) {
  const auto symbol = text::ToUtf8(name);
  if (!module || !symbol) return nullptr;
  return reinterpret_cast<platform::ExportedFunction>(dlsym(reinterpret_cast<void*>(module), symbol->c_str()));
}

void DeviceLibraries::Unload(platform::ModuleHandle module) {
  if (module) Loaded().Unload(reinterpret_cast<void*>(module));
}

}  // namespace marvox::sim
