#include <cstdint>

#include "device_paths.h"
#include "core_export.h"
#include "marvox/sim/device.h"

// Answered from the device's settings.
CORE_EXPORT std::uint32_t GetUserDefaultLCID() {
  const auto folder = marvox::sim::DeviceFolderIfAvailable();
  return folder ? marvox::sim::ReadSettings(*folder).locale : 1033;
}
