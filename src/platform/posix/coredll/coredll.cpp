// The simulated device's core library: the functions that the module finds
// by name in "coredll", answered from the device's settings.
#include <cstdint>

#include "../device_paths.h"
#include "marvox/sim/device.h"

#define CORE_EXPORT extern "C" __attribute__((visibility("default")))

CORE_EXPORT std::uint32_t GetUserDefaultLCID() {
  const auto folder = marvox::sim::DeviceFolderIfAvailable();
  return folder ? marvox::sim::ReadSettings(*folder).locale : 1033;
}
