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

// The entry of directory whose name is name, or else the first one whose name
// equals it without regard to letter case; the name itself when none does.
std::string MatchEntry(const std::filesystem::path& directory, const std::string& name);

// The current device's folder, or nothing when it cannot be made.
std::optional<std::filesystem::path> DeviceFolderIfAvailable();

}  // namespace marvox::sim
