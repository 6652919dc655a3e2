#include "marvox/host_platform/device_choice.h"

namespace marvox::platform {

bool DeviceIsAFolder() { return false; }

void SettleDevice(const std::filesystem::path&) {}

}  // namespace marvox::platform
