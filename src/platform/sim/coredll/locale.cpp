#include <cstdint>

#include "core_export.h"
#include "device_view.h"

// Answered from the device's settings.
CORE_EXPORT std::uint32_t GetUserDefaultLCID() {
  const auto settings = marvox::sim::CurrentDeviceSettings();
  return settings ? settings->locale : 1033;
}
