#include "marvox/host_platform/device_choice.h"

#include "marvox/host_platform/owner_only_files.h"
#include "marvox/sim/device.h"

namespace marvox::platform {

bool DeviceIsAFolder() { return true; }

std::string SettleDevice(const std::filesystem::path& folder) {
  sim::UseDevice(folder.empty() ? sim::SelectedDeviceFolder() : folder);
  return OwnerOnlyFolderProblem(sim::SelectedDeviceFolder(), "device folder");
}

}  // namespace marvox::platform
