#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "device_paths.h"
#include "registry_store.h"
#include "core_export.h"
#include "marvox/sim/device.h"

// Writes a copy of the device's registry into the device file at path,
// replacing the file; non-zero when the copy is complete. The store writes
// its copy into the device's run-time folder, where no device path leads,
// and the copy then goes into the device as any file does.
CORE_EXPORT std::int32_t RegCopyFile(const char16_t* path) {
  namespace sim = marvox::sim;
  try {
    const auto folder = sim::DeviceFolderIfAvailable();
    if (!path || !folder) return 0;
    static std::atomic<unsigned> copies = 0;
    const auto staged = sim::RunTimeFolder(*folder) /
                        ("registry-copy." + std::to_string(getpid()) + "." + std::to_string(copies++));
    bool copied = false;
    try {
      copied = sim::CopyDeviceRegistry(*folder, staged);
      if (copied) sim::CopyIntoDevice(staged, std::u16string_view(path), false);
    } catch (const std::exception&) {
      copied = false;
    }
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
    return copied ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
