#include "marvox/host_platform/device_choice.h"

#include "marvox/sim/device.h"

namespace marvox::platform {

bool DeviceIsAFolder() { return true; }

void SettleDevice(const std::filesystem::path& folder) {
  sim::UseDevice(folder.empty() ? sim::SelectedDeviceFolder() : folder);
}

}  // namespace marvox::platform
