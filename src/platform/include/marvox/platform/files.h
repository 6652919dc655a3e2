#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace marvox::platform {

using SearchHandle = std::uintptr_t;

inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;

// The part of the platform's find record that the module reads.
struct FindRecord {
  std::uint32_t attributes = 0;
};

// The device's file system. Paths are device paths ("\" separated).
class FileSystem {
public:
  virtual ~FileSystem() = default;
  // Starts a search for path (wildcards allowed in its last component) and
  // fills first with the first entry found; nothing when nothing matches.
  virtual std::optional<SearchHandle> FindFirst(std::u16string_view path, FindRecord& first) = 0;
  virtual void FindClose(SearchHandle search) = 0;
};

}  // namespace marvox::platform
