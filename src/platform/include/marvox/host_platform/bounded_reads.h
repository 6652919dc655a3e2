#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

// Reading the small files that the desktop side is handed (inventories,
// token files) through one open file, whatever the path names: a folder, a
// FIFO, a device or a socket is never read and never waited on, and no more
// than the limit is taken.
namespace marvox::platform {

enum class FileReading {
  Read,
  Missing,
  NotPlainFile,  // a folder, FIFO, device, socket; for a secret also a symbolic link
  NotPrivate,    // a secret that is not the user's own, or that others may read or write
  TooLarge,      // more than the limit
  Unreadable,
};

struct BoundedRead {
  FileReading reading = FileReading::Unreadable;
  std::string contents;  // when Read
};

// The contents of a plain file that holds at most maxBytes.
BoundedRead ReadPlainFile(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace marvox::platform
