#pragma once
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>

namespace marvox::testing {

// A file's or folder's mode as ls shows it in octal, such as "0700"; of a
// link itself, not of what it leads to.
inline std::string ModeOf(const std::filesystem::path& path) {
  const auto mode = static_cast<unsigned>(std::filesystem::symlink_status(path).permissions());
  std::ostringstream text;
  text << std::oct << std::setw(4) << std::setfill('0') << mode;
  return text.str();
}

}  // namespace marvox::testing
