#include "device_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "device_paths.h"
#include "marvox/text/utf16.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

// What tells one version of the settings file from another: it is always
// replaced by a rename, so a new version is a new file.
struct SettingsVersion {
  fs::path folder;
  dev_t device = 0;
  ino_t file = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const SettingsVersion& other) const {
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return folder == other.folder && device == other.device && file == other.file && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
  }
};

}  // namespace

bool IsMountFolder(std::u16string_view folder) {
  const auto names = SplitDevicePath(folder);
  return names && !names->empty();
}

DeviceLayout LayoutOf(const fs::path& folder, const DeviceSettings& settings) {
  DeviceLayout layout{FileSystemRoot(folder), {}};
  for (const auto& volume : settings.volumes) {
    const auto text = text::FromUtf8(volume.folder);
    const auto names = text ? SplitDevicePath(*text) : std::nullopt;
    if (!names || names->empty()) continue;
    layout.volumes.push_back({std::move(*names), volume.host.is_absolute() ? volume.host : folder / volume.host});
  }
  std::stable_sort(layout.volumes.begin(), layout.volumes.end(),
                   [](const auto& a, const auto& b) { return a.names.size() > b.names.size(); });
  return layout;
}

std::shared_ptr<const DeviceLayout> CurrentDeviceLayout() {
  static std::mutex lock;
  static SettingsVersion cachedVersion;
  static std::shared_ptr<const DeviceLayout> cached;
  try {
    SettingsVersion version{SelectedDeviceFolder()};
    struct stat settings {};
    if (stat(SettingsFile(version.folder).c_str(), &settings) != 0) {
      CurrentDeviceFolder();  // creates the device
      if (stat(SettingsFile(version.folder).c_str(), &settings) != 0) return nullptr;
    }
    version.device = settings.st_dev;
    version.file = settings.st_ino;
    version.size = settings.st_size;
    version.modified = settings.st_mtim;
    version.changed = settings.st_ctim;
    std::lock_guard guard(lock);
    if (!cached || !(cachedVersion == version)) {
      cached = std::make_shared<const DeviceLayout>(LayoutOf(version.folder, ReadSettings(version.folder)));
      cachedVersion = std::move(version);
    }
    return cached;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace marvox::sim
