#include <algorithm>

#include "device_view.h"
#include "marvox/text/utf16.h"
#include "sim_platform.h"

namespace marvox::sim {

bool DeviceSystemInfo::QueryVersion(platform::OsVersionRecord& record) {
  const auto settings = CurrentDeviceSettings();
  if (record.size != sizeof(platform::OsVersionRecord) || !settings) return false;
  record.majorVersion = settings->osMajor;
  record.minorVersion = settings->osMinor;
  record.buildNumber = settings->osBuild;
  record.platformId = settings->platformId;
  return true;
}

// The device answers only the platform type; like the device, it fails for
// every other parameter and when no type is configured.
bool DeviceSystemInfo::QuerySystemParameterText(std::uint32_t parameter, char16_t* buffer, std::uint32_t units) {
  const auto settings = CurrentDeviceSettings();
  if (parameter != platform::kSystemParameterPlatformType || !settings || !buffer || units == 0) return false;
  const auto& type = settings->platformType;
  if (!type) return false;
  const auto typeText = text::FromUtf8(*type);
  if (!typeText || typeText->size() >= units) return false;
  std::copy(typeText->begin(), typeText->end(), buffer);
  buffer[typeText->size()] = 0;
  return true;
}

}  // namespace marvox::sim
