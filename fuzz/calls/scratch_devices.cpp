#include "scratch_devices.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/platform/platform.h"
#include "marvox/sim/device.h"
#include "marvox/sim/registry.h"
#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"

namespace marvox::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr auto kNotExecutable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read;

std::string Utf16File(std::u16string_view text) {
  std::vector<std::uint8_t> bytes{0xFF, 0xFE};
  text::AppendUtf16Le(bytes, text);
  return std::string(bytes.begin(), bytes.end());
}

struct DeviceFile {
  const char* path;  // below the device's root
  std::string bytes;
};

// A profile as the module writes them, and an 8-bit one as other tools do.
const std::array<DeviceFile, 2> kProfiles = {{
    {"panel.ini", Utf16File(u"[Display]\r\nBrightness=80\r\nTitle=Line one\r\n\r\n[Network]\r\nPort=502\r\n")},
    {"Windows/legacy.ini", "[Network]\nAddress = 10.0.0.2\nRetries=3\n"},
}};

// In a memory file system where there is one: registry writes wait for no disk there.
fs::path ScratchRoot() {
  const auto name = "marvox-fuzz-calls-" + std::to_string(platform::ThisProcessId());
  std::error_code error;
  if (fs::create_directory(fs::path("/dev/shm") / name, error)) return fs::path("/dev/shm") / name;
  return fs::temp_directory_path() / name;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "calls fuzzer: %s\n", why.c_str());
  std::abort();
}

void SeedRegistry() {
  auto& registry = platform::DefaultPlatform().registry;
  platform::RegistryKey key = 0;
  std::vector<std::uint8_t> data;
  text::AppendUtf16Le(data, std::u16string_view(u"hello\0", 6));
  if (registry.CreateKey(platform::kPredefinedKeys[2].handle, u"Software\\Marvox", platform::kKeyAllAccess, key) !=
          platform::kRegistrySuccess ||
      registry.SetValue(key, u"Greeting", platform::kRegistryString, data) != platform::kRegistrySuccess) {
    Fail("cannot set the registry value of a scratch device");
  }
  registry.CloseKey(key);
}

// The device's files and registry as made: whatever a call wrote, replaced
// or removed (the core library included) is put back.
void Restore(const fs::path& folder) {
  fs::remove_all(sim::FileSystemRoot(folder));
  const auto store = sim::RegistryStoreFile(folder);
  for (const auto* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
  sim::CreateDevice(folder, sim::DeviceSettings{});
  const auto root = sim::FileSystemRoot(folder);
  fs::permissions(root / "Windows" / "coredll.dll", kNotExecutable);
  for (const auto& file : kProfiles) {
    std::ofstream(root / file.path, std::ios::binary) << file.bytes;
  }
  const auto server = root / "Server.dll";
  fs::copy_file(platform::ThisProgramFolder() / platform::SharedLibraryFileName("marvox-fuzz-server"), server);
  fs::permissions(server, kNotExecutable);
  sim::UseDevice(folder);
  SeedRegistry();
}

// Answers task requests; every other message is taken and ignored, the
// close message too, so that the window outlives every input.
platform::HandlerAnswer Runtime(platform::Delivery delivery, const platform::WindowMessage& message) {
  const bool taskRequest = delivery == platform::Delivery::Sent && message.number == wire::MSG_MANAGE_TASK;
  return {taskRequest ? kTaskAnswer : 0, false};
}

void HostRuntimeWindow() {
  std::thread([] { platform::DefaultPlatform().windows.HostWindow(wire::kRuntimeWindowClass, Runtime); }).detach();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!platform::DefaultPlatform().windows.FindTopLevel(wire::kRuntimeWindowClass)) {
    if (std::chrono::steady_clock::now() > giveUp) Fail("the runtime window did not appear");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ScratchDevices {
public:
  ScratchDevices() : root_(ScratchRoot()) {
    for (std::size_t i = 0; i < kDeviceCount; ++i) {
      devices_[i] = {root_ / ("device-" + std::to_string(i)), i == 0};
      Restore(devices_[i].folder);
    }
    sim::UseDevice(devices_[0].folder);
    HostRuntimeWindow();
  }
  ~ScratchDevices() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const ScratchDevice& Enter(std::size_t which) {
    current_ = which % kDeviceCount;
    if (changed_[current_]) Restore(devices_[current_].folder);
    changed_[current_] = false;
    sim::UseDevice(devices_[current_].folder);
    return devices_[current_];
  }

  void ExpectChanges() { changed_[current_] = true; }

private:
  fs::path root_;
  std::array<ScratchDevice, kDeviceCount> devices_;
  std::array<bool, kDeviceCount> changed_{};
  std::size_t current_ = 0;
};

ScratchDevices& Devices() {
  static ScratchDevices devices;
  return devices;
}

}  // namespace

const ScratchDevice& EnterScratchDevice(std::size_t which) { return Devices().Enter(which); }

void ExpectChanges() { Devices().ExpectChanges(); }

}  // namespace marvox::fuzz
