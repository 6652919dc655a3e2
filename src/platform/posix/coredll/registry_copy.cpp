#include <cstdint>
#include <string_view>

#include "../device_paths.h"
#include "../registry_store.h"
#include "core_export.h"
#include "marvox/sim/device.h"

// Writes a copy of the device's registry into the device file at path,
// replacing the file; non-zero when the copy is complete.
CORE_EXPORT std::int32_t RegCopyFile(const char16_t* path) {
  try {
    if (!path) return 0;
    const auto folder = marvox::sim::DeviceFolderIfAvailable();
    const auto target = marvox::sim::HostPath(std::u16string_view(path));
    return folder && target && marvox::sim::CopyDeviceRegistry(*folder, *target) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
