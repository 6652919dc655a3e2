#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "marvox/sim/device.h"

namespace marvox::sim {

// A volume as paths are resolved on it: the names of the device folder it
// is mounted at, and the host folder beneath which its paths stay.
struct MountedVolume {
  std::vector<std::string> names;
  std::filesystem::path host;
};

// The volumes of a device: its root, the device's file system in the device
// folder, and the volumes mounted into it, the deepest mount folders first.
struct DeviceLayout {
  std::filesystem::path root;
  std::vector<MountedVolume> volumes;
};

// The layout that settings give the device in folder; a volume whose folder
// is no device path below the root is left out.
DeviceLayout LayoutOf(const std::filesystem::path& folder, const DeviceSettings& settings);

}  // namespace marvox::sim
