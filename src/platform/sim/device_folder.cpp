#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "device_install.h"
#include "marvox/host_platform/desktop_user.h"
#include "marvox/host_platform/owner_only_files.h"
#include "marvox/sim/device.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

// The device's core library is built beside this platform library, with or
// without the registry copy function.
fs::path CoreLibrarySource(const DeviceSettings& settings) {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&CoreLibrarySource), &info);
  return fs::path(info.dli_fname).parent_path() /
         (settings.coreHasRegCopyFile ? "marvox-coredll.so" : "marvox-coredll-without-RegCopyFile.so");
}

void MakeHostFolder(const fs::path& folder) {
  if (const auto error = platform::MakeOwnerOnlyFolders(folder))
    throw fs::filesystem_error("cannot make the folder", folder, error);
}

// The system files go in as any file does, through no link. Each volume's
// folder is made in the device's own file system, where listings show it,
// and its host folder when missing.
void InstallSystemFiles(const fs::path& folder, const DeviceSettings& settings) {
  const auto layout = LayoutOf(folder, settings);
  MakeHostFolder(layout.root);
  MakeHostFolder(RunTimeFolder(folder));
  // Copied, not linked: a device keeps working while the build tree changes,
  // and a library being rewritten is never mapped half-way.
  CopyIntoDevice(layout, CoreLibrarySource(settings), u"\\Windows\\coredll.dll", MissingFolders::Made);
  for (const auto& volume : layout.volumes) {
    MakeHostFolder(volume.host);
    if (MakeFolders(layout.root, volume.names) != platform::FileError::None) {
      throw fs::filesystem_error("cannot make the folder of a volume", layout.root,
                                 std::make_error_code(std::errc::not_a_directory));
    }
  }
}

std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

fs::path FileSystemRoot(const fs::path& folder) { return folder / "files"; }
fs::path RunTimeFolder(const fs::path& folder) { return folder / "run"; }

fs::path DefaultDeviceFolder() {
  const auto& names = platform::DesktopUserFolderNames();
  if (const char* data = std::getenv(names.data); data && *data) return fs::path(data) / "marvox-remote" / "device";
  const char* home = std::getenv(names.home);
  return fs::path(home && *home ? home : "/tmp") / names.dataBelowHome / "marvox-remote" / "device";
}

void CreateDevice(const fs::path& folder, const DeviceSettings& settings) {
  MakeHostFolder(folder);
  InstallSystemFiles(folder, settings);
  WriteSettings(folder, settings);
}

void UseDevice(const fs::path& folder) {
  setenv(kDeviceVariable, fs::absolute(folder).c_str(), 1);
}

std::string SelectedDeviceFolderText() {
  const char* named = std::getenv(kDeviceVariable);
  return named && *named ? std::string(named) : DefaultDeviceFolder().native();
}

fs::path SelectedDeviceFolder() { return SelectedDeviceFolderText(); }

// Only read: threads may ask at any time, while the environment is written
// only by UseDevice, before any thread starts.
fs::path CurrentDeviceFolder() {
  const fs::path folder = SelectedDeviceFolder();
  if (!fs::exists(SettingsFile(folder))) {
    std::lock_guard guard(CreationLock());
    if (!fs::exists(SettingsFile(folder))) CreateDevice(folder, DeviceSettings{});
  }
  return folder;
}

}  // namespace marvox::sim
