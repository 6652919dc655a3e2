#include "device_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "device_paths.h"

namespace marvox::sim {
namespace {

// A process that goes from device to device (a test, the calls fuzzer)
// keeps the views of the few it used last.
constexpr std::size_t kKeptViews = 4;

// What tells one version of the settings file from another: it is always
// replaced by a rename, so a new version is a new file, and a file edited in
// place changes its size or its times.
struct SettingsVersion {
  dev_t device = 0;
  ino_t file = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  explicit SettingsVersion(const struct stat& status)
      : device(status.st_dev), file(status.st_ino), size(status.st_size), modified(status.st_mtim),
        changed(status.st_ctim) {}

  bool operator==(const SettingsVersion& other) const {
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && file == other.file && size == other.size && same(modified, other.modified) &&
           same(changed, other.changed);
  }
};

struct KeptView {
  std::string folder;  // as the environment names it
  SettingsVersion version;
  std::shared_ptr<const DeviceView> view;
};

struct KeptViews {
  std::mutex lock;
  std::vector<KeptView> recent;  // the one used last first
};

KeptViews& KeptViewsOfThisProcess() {
  static KeptViews kept;
  return kept;
}

}  // namespace

std::shared_ptr<const DeviceView> CurrentDeviceView() {
  try {
    const std::string folder = SelectedDeviceFolderText();
    const std::string settingsFile = DeviceFolderFile(folder, kSettingsFileName);
    struct stat status {};
    if (stat(settingsFile.c_str(), &status) != 0) {
      CurrentDeviceFolder();  // creates the device
      if (stat(settingsFile.c_str(), &status) != 0) return nullptr;
    }
    const SettingsVersion version(status);
    auto& kept = KeptViewsOfThisProcess();
    {
      std::lock_guard guard(kept.lock);
      const auto found = std::find_if(kept.recent.begin(), kept.recent.end(),
                                      [&](const KeptView& candidate) { return candidate.folder == folder; });
      if (found != kept.recent.end() && found->version == version) {
        std::rotate(kept.recent.begin(), found, found + 1);
        return kept.recent.front().view;
      }
    }
    auto view = std::make_shared<DeviceView>();
    view->folder = folder;
    view->settings = ReadSettings(view->folder);
    view->layout = LayoutOf(view->folder, view->settings);
    std::shared_ptr<const DeviceView> left;  // released after the lock
    std::lock_guard guard(kept.lock);
    const auto found = std::find_if(kept.recent.begin(), kept.recent.end(),
                                    [&](const KeptView& candidate) { return candidate.folder == folder; });
    if (found != kept.recent.end()) {
      left = std::move(found->view);
      kept.recent.erase(found);
    }
    kept.recent.insert(kept.recent.begin(), KeptView{folder, version, view});
    if (kept.recent.size() > kKeptViews) {
      left = std::move(kept.recent.back().view);
      kept.recent.pop_back();
    }
    return view;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<const DeviceSettings> CurrentDeviceSettings() {
  auto view = CurrentDeviceView();
  if (!view) return nullptr;
  return {view, &view->settings};
}

std::shared_ptr<const DeviceLayout> CurrentDeviceLayout() {
  auto view = CurrentDeviceView();
  if (!view) return nullptr;
  return {view, &view->layout};
}

}  // namespace marvox::sim
