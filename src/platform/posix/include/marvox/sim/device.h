#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The simulated device: a folder that holds a device's file system, its
// configuration, its registry store and its run-time state. Every process
// that uses the same folder is on the same device.
namespace marvox::sim {

// What the device's platform reports about itself.
struct DeviceSettings {
  std::uint32_t osMajor = 5;
  std::uint32_t osMinor = 0;
  std::uint32_t osBuild = 0;
  std::uint32_t platformId = 3;  // Windows CE
  // Nothing: the platform-type query fails, as it may on a real device.
  std::optional<std::string> platformType;
  std::uint32_t locale = 1033;
  // Whether the device's core library exports "RegCopyFile"; CreateDevice
  // installs the core library that matches.
  bool coreHasRegCopyFile = true;
};

// The environment variable that names the device folder; children of a
// device process inherit it and so stay on the same device.
inline constexpr const char* kDeviceVariable = "MARVOX_DEVICE";

// The embedded default, under the user's data folder.
std::filesystem::path DefaultDeviceFolder();

// Creates the device folder with its system files and configuration, or
// refreshes the system files of an existing one and rewrites its settings.
void CreateDevice(const std::filesystem::path& folder, const DeviceSettings& settings);

// Puts this process (and the processes it starts) on the device in folder.
void UseDevice(const std::filesystem::path& folder);

// The folder of the device this process is on: the one named by the
// environment, else the embedded default. Nothing is created.
std::filesystem::path SelectedDeviceFolder();

// The device this process is on, created with default settings on first use.
std::filesystem::path CurrentDeviceFolder();

DeviceSettings ReadSettings(const std::filesystem::path& folder);
void WriteSettings(const std::filesystem::path& folder, const DeviceSettings& settings);

// Where the parts of a device folder are.
std::filesystem::path FileSystemRoot(const std::filesystem::path& folder);
std::filesystem::path RunTimeFolder(const std::filesystem::path& folder);
std::filesystem::path SettingsFile(const std::filesystem::path& folder);

// The host path of a device path on the current device: "\" and "/"
// separate components, a path is taken from the root whether or not it
// starts with a separator, and existing names match without regard to
// letter case. Nothing for "." or ".." components or for text that is not
// valid UTF-16, so that no path leaves the device's file system.
std::optional<std::filesystem::path> HostPath(std::u16string_view devicePath);

// Whether a shared block of that name exists on the current device, that is
// whether some process holds a handle or a view of it.
bool SharedBlockExists(std::u16string_view name);

}  // namespace marvox::sim
