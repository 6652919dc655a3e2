#include "device_layout.h"

#include <algorithm>

#include "device_paths.h"
#include "marvox/text/utf16.h"

namespace marvox::sim {

namespace fs = std::filesystem;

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

}  // namespace marvox::sim
