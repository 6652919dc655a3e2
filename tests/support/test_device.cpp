#include "test_device.h"

#include <atomic>
#include <fstream>

#include "marvox/text/utf16.h"
#if MARVOX_SIMULATED_DEVICE
#include "marvox/sim/device.h"
#include "marvox/sim/registry.h"
#endif

namespace marvox::testing {
namespace fs = std::filesystem;

namespace {

std::string UniqueName() {
  static std::atomic<int> counter = 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(now) + "-" + std::to_string(counter++);
}

}  // namespace

bool OnSimulatedDevice() { return MARVOX_SIMULATED_DEVICE != 0; }

std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> StoredRegistryValues(const fs::path& store,
                                                                                      std::u16string_view under) {
  std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> found;
#if MARVOX_SIMULATED_DEVICE
  for (const auto& key : sim::ReadRegistryStore(store)) {
    if (key.path.rfind(under, 0) != 0) continue;
    for (const auto& value : key.values) found.emplace_back(key.path + u"|" + value.name, value.data);
  }
#else
  ADD_FAILURE() << "no registry store to read on Windows: " << store.string() << " at "
                << text::ToUtf8(under).value_or("?");
#endif
  return found;
}

fs::path DeviceRegistryStore() {
#if MARVOX_SIMULATED_DEVICE
  return sim::RegistryStoreFile(sim::CurrentDeviceFolder());
#else
  return {};
#endif
}

void DeviceTest::SetUp() {
#if MARVOX_SIMULATED_DEVICE
  folder_ = fs::temp_directory_path() / ("marvox-test-device-" + UniqueName());
  sim::CreateDevice(folder_, sim::DeviceSettings{});
  sim::UseDevice(folder_);
  scratch_ = u"\\Scratch\\";
#else
  scratch_ = (fs::temp_directory_path() / ("marvox-test-" + UniqueName())).u16string() + u"\\";
#endif
  fs::create_directories(HostPath(scratch_));
}

void DeviceTest::TearDown() {
  std::error_code ignored;
#if MARVOX_SIMULATED_DEVICE
  fs::remove_all(folder_, ignored);
#else
  fs::remove_all(HostPath(scratch_), ignored);
#endif
}

void DeviceTest::Configure(const DeviceProfile& profile) {
#if MARVOX_SIMULATED_DEVICE
  sim::DeviceSettings settings;
  settings.osMajor = profile.osMajor;
  settings.osMinor = profile.osMinor;
  settings.platformId = profile.platformId;
  settings.platformType = profile.platformType;
  settings.locale = profile.locale;
  settings.coreHasRegCopyFile = profile.coreHasRegCopyFile;
  sim::CreateDevice(folder_, settings);  // installs the core library that the settings ask for
#else
  (void)profile;
  GTEST_SKIP() << "simulated device only: the device settings are the machine's own";
#endif
}

void DeviceTest::MountVolume(std::u16string_view deviceFolder, const fs::path& host) {
#if MARVOX_SIMULATED_DEVICE
  auto settings = sim::ReadSettings(folder_);
  settings.volumes.push_back({text::ToUtf8(deviceFolder).value_or(""), host});
  sim::CreateDevice(folder_, settings);
#else
  (void)deviceFolder;
  (void)host;
  ADD_FAILURE() << "volumes are the simulated device's";
#endif
}

fs::path DeviceTest::HostPath(std::u16string_view devicePath) const {
#if MARVOX_SIMULATED_DEVICE
  const auto host = sim::HostPath(devicePath);
  EXPECT_TRUE(host) << "not a device path";
  return host.value_or(fs::path());
#else
  return fs::path(std::u16string(devicePath));
#endif
}

std::u16string DeviceTest::ScratchPath(std::u16string_view name) const { return scratch_ + std::u16string(name); }

void DeviceTest::WriteDeviceFile(std::u16string_view devicePath, std::string_view bytes) const {
  const auto host = HostPath(devicePath);
  fs::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void DeviceTest::MakeDeviceFolder(std::u16string_view devicePath) const { fs::create_directories(HostPath(devicePath)); }

}  // namespace marvox::testing
