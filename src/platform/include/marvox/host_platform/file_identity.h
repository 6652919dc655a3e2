#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

// For a program that must notice when a file it read has been replaced or
// changed, without reading it again: the device service and its token file.
namespace marvox::platform {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;     // the inode, or the file index: a replaced file has another
  std::int64_t changed = 0;   // the change time (Windows: the last write), in the system's units
  bool operator==(const FileIdentity&) const = default;
};

// Nothing when the file cannot be looked at (missing, for one).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file);

}  // namespace marvox::platform
