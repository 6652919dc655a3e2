#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The simulated device: a folder that holds a device's file system, its
// configuration, its registry store and its run-time state. Every process
// that uses the same folder is on the same device.
namespace marvox::sim {

// A host folder mounted at a folder of the device, as a storage card is:
// device paths below that folder lead into the host folder and never out of
// it, and no rename moves a file between it and the rest of the device.
struct DeviceVolume {
  std::string folder;          // the device folder, such as "\Storage Card"
  std::filesystem::path host;  // absolute, or relative to the device folder
};

// What the device's platform reports about itself, and how it is made up.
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
  std::vector<DeviceVolume> volumes;
};

// Whether folder is a device folder below the root, where a volume can be
// mounted.
bool IsMountFolder(std::u16string_view folder);

// The environment variable that names the device folder; children of a
// device process inherit it and so stay on the same device.
inline constexpr const char* kDeviceVariable = "MARVOX_DEVICE";

// The embedded default, under the user's data folder.
std::filesystem::path DefaultDeviceFolder();

// Creates the device folder with its system files and configuration, or
// refreshes the system files of an existing one and rewrites its settings;
// the folder of each volume is made in the device's file system, where a
// listing shows it.
void CreateDevice(const std::filesystem::path& folder, const DeviceSettings& settings);

// Puts this process (and the processes it starts) on the device in folder.
// It writes the environment: a program calls it before any thread starts,
// a test between its tests.
void UseDevice(const std::filesystem::path& folder);

// The folder of the device this process is on: the one named by the
// environment, else the embedded default. Nothing is created.
std::filesystem::path SelectedDeviceFolder();
// The same as the text that names it.
std::string SelectedDeviceFolderText();

// The device this process is on, created with default settings on first use.
// The environment is read at each call, never written.
std::filesystem::path CurrentDeviceFolder();

DeviceSettings ReadSettings(const std::filesystem::path& folder);
void WriteSettings(const std::filesystem::path& folder, const DeviceSettings& settings);

// Where the parts of a device folder are.
std::filesystem::path FileSystemRoot(const std::filesystem::path& folder);
std::filesystem::path RunTimeFolder(const std::filesystem::path& folder);
std::filesystem::path SettingsFile(const std::filesystem::path& folder);

// The host path of a device path on the current device: "\" and "/"
// separate components, a path is taken from the root whether or not it
// starts with a separator, a path below a volume's folder leads into the
// volume's host folder, and existing names match without regard to letter
// case. Nothing for "." or ".." components, for text that is not valid
// UTF-16 and for a path through a symbolic link, so that no path leaves the
// device's file system. For tools and tests: the device's own operations
// resolve every path anew, through open folders.
std::optional<std::filesystem::path> HostPath(std::u16string_view devicePath);

// Copies the host file source, with its permissions, to devicePath on the
// current device, resolved as every device path is; with makeFolders its
// missing folders are made. The target is replaced only by a whole copy.
// Throws std::filesystem::filesystem_error when it cannot.
void CopyIntoDevice(const std::filesystem::path& source, std::u16string_view devicePath, bool makeFolders);

// Whether a shared block of that name exists on the current device, that is
// whether some process holds a handle or a view of it.
bool SharedBlockExists(std::u16string_view name);

}  // namespace marvox::sim
