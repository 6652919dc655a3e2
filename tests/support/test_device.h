#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "marvox/platform/platform.h"

namespace marvox::testing {

// What a test may set about the simulated device; ignored on Windows, where
// the device is the machine (under Wine, the test's Wine prefix).
struct DeviceProfile {
  std::uint32_t osMajor = 5;
  std::uint32_t osMinor = 0;
  std::uint32_t platformId = 3;
  std::optional<std::string> platformType;
  std::uint32_t locale = 1033;
  bool coreHasRegCopyFile = true;
};

// Whether the tests run on the simulated device (else on the real Win32 API).
bool OnSimulatedDevice();

// The values at and below a key path in a registry store file of the
// simulated device (its own, or a copy it saved), "key path|value name" and
// data. Fails the test on Windows, which keeps no store file.
std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> StoredRegistryValues(
    const std::filesystem::path& store, std::u16string_view under);

// The simulated device's own registry store file (nothing on Windows).
std::filesystem::path DeviceRegistryStore();

// A fresh device for each test: on the simulated device a folder of its own,
// removed afterwards; on Windows the machine itself.
class DeviceTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Rewrites the simulated device's settings; skips the test on Windows.
  void Configure(const DeviceProfile& profile);

  // Mounts the host folder host at a device folder, as a volume of the
  // simulated device (see DeviceSettings); the simulated device only.
  void MountVolume(std::u16string_view deviceFolder, const std::filesystem::path& host);

  // The host path of a device path (on Windows the path itself).
  std::filesystem::path HostPath(std::u16string_view devicePath) const;

  // A device path for name inside a folder of this test's own, which is
  // removed afterwards: "\Scratch\" on the simulated device, a fresh folder
  // under the temporary folder on Windows.
  std::u16string ScratchPath(std::u16string_view name) const;

  // Creates a file with the given bytes at a device path, and its folders.
  void WriteDeviceFile(std::u16string_view devicePath, std::string_view bytes) const;
  void MakeDeviceFolder(std::u16string_view devicePath) const;

  Platform& platform() const { return platform::DefaultPlatform(); }

private:
  std::filesystem::path folder_;   // the simulated device's
  std::u16string scratch_;         // device path, ending in "\\"
};

// Configures the simulated device, or skips the test on Windows.
#define MARVOX_CONFIGURE(...)         \
  do {                                \
    Configure(__VA_ARGS__);           \
    if (IsSkipped()) return;          \
  } while (0)

// Skips the current test on Windows, saying why.
#define MARVOX_SIMULATED_DEVICE_ONLY(why)                                          \
  do {                                                                            \
    if (!::marvox::testing::OnSimulatedDevice()) GTEST_SKIP() << "simulated device only: " << why; \
  } while (0)

}  // namespace marvox::testing
