#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace marvox::platform {

using SearchHandle = std::uintptr_t;
using FileHandle = std::uintptr_t;

inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;

// The part of the platform's find record that the module reads.
struct FindRecord {
  std::uint32_t attributes = 0;
};

enum class FileAccess { Read, Write, ReadWrite };

enum class FileCreation {
  OpenExisting,    // the file must exist
  CreateOrEmpty,   // created, or emptied when it exists
  CreateOrKeep,    // created, or opened with its content when it exists
};

struct FileOpenMode {
  FileAccess access = FileAccess::Read;
  // While open, other openers may read but not write. Without it the file
  // is shared for reading and writing.
  bool denyWrite = false;
  FileCreation creation = FileCreation::OpenExisting;
};

// What went wrong with a file operation; None is success.
enum class FileError {
  None,
  NotFound,
  BadPath,           // a folder of the path is missing, or the path is not one
  AccessDenied,      // a directory, or the permissions refuse it
  SharingViolation,  // another opener's sharing refuses this open
  TooManyOpenFiles,
  DiskFull,
  BadSeek,           // the position would be negative or too large
  HardIo,
  NotSameVolume,     // a replace whose two files are on different volumes
  Generic,
};

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

// The device's file system. Paths are device paths ("\" separated).
class FileSystem {
public:
  virtual ~FileSystem() = default;
  // Starts a search for path (wildcards allowed in its last component) and
  // fills first with the first entry found; nothing when nothing matches.
  virtual std::optional<SearchHandle> FindFirst(std::u16string_view path, FindRecord& first) = 0;
  virtual void FindClose(SearchHandle search) = 0;

  // Sharing is checked before anything is created or emptied, so an open
  // refused for sharing leaves the file as it was.
  [[nodiscard]] virtual FileError Open(std::u16string_view path, FileOpenMode mode, FileHandle& file) = 0;
  // Reads up to into.size() bytes at the handle's position; fewer only at the
  // end of the file.
  [[nodiscard]] virtual FileError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& read) = 0;
  // Writes at the handle's position; written may come back smaller than
  // bytes.size() without an error, which the caller must treat as one.
  [[nodiscard]] virtual FileError Write(FileHandle file, std::span<const std::uint8_t> bytes, std::size_t& written) = 0;
  [[nodiscard]] virtual FileError Seek(FileHandle file, std::int64_t offset, SeekOrigin origin,
                                       std::uint64_t& position) = 0;
  // Returns once the file's data has reached the disk.
  [[nodiscard]] virtual FileError Flush(FileHandle file) = 0;
  // The handle is gone afterwards even when an error is reported.
  [[nodiscard]] virtual FileError Close(FileHandle file) = 0;
  [[nodiscard]] virtual FileError Delete(std::u16string_view path) = 0;
  // Puts replacement in target's place in one step, whether target exists or
  // not: afterwards target is either as it was or replacement's content, also
  // after a crash. Replacement's data must have been flushed. Both must be on
  // one volume; NotSameVolume says they are not.
  [[nodiscard]] virtual FileError Replace(std::u16string_view replacement, std::u16string_view target) = 0;
};

}  // namespace marvox::platform
