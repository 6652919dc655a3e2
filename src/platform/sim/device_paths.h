#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvox::sim {

// A device path taken apart: its components as host names, in order.
// Nothing when a component is "." or "..", or the text is not valid UTF-16.
std::optional<std::vector<std::string>> SplitDevicePath(std::u16string_view devicePath);

// A file name for a name of the device's run-time objects (locks, shared
// blocks): letters and digits as they are, every other byte of its UTF-8 as
// % and two hex digits, so that no name leaves the folder it is meant for.
std::string RunTimeFileName(std::u16string_view name);

// The names of a device folder's own files.
inline constexpr char kSettingsFileName[] = "device.conf";
inline constexpr char kRegistryStoreFileName[] = "registry.sqlite";

// A file of a device folder as text, the folder not taken apart as a path:
// for what is looked at in every call.
std::string DeviceFolderFile(const std::string& folder, std::string_view name);

// The current device's folder, or nothing when it cannot be made.
std::optional<std::filesystem::path> DeviceFolderIfAvailable();

}  // namespace marvox::sim
