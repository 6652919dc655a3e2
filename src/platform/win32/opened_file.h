#pragma once
#include <windows.h>

#include <filesystem>

#include "marvox/host_platform/bounded_reads.h"

namespace marvox::win32 {

// A file opened once for reading, and looked at through that handle, so that
// what is checked is what is read.
class OpenedFile {
public:
  // A folder, a pipe, a device, and with refuseLinks a symbolic link or
  // another reparse point, is no plain file.
  OpenedFile(const std::filesystem::path& file, bool refuseLinks);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  HANDLE handle() const { return handle_; }
  // Read when the file is a plain file, open for reading.
  platform::FileReading problem() const { return problem_; }
  void Refuse(platform::FileReading problem) { problem_ = problem; }
  // Its contents when it holds at most maxBytes; the problem otherwise.
  platform::BoundedRead Read(std::size_t maxBytes) const;

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  platform::FileReading problem_ = platform::FileReading::Read;
};

}  // namespace marvox::win32
