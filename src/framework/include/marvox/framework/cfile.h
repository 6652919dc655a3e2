#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "marvox/framework/cfile_exception.h"
#include "marvox/platform/files.h"

// The framework's plain, handle-based file on the platform's file system.
class CFile {
public:
  // The framework's open-mode bits. Of its sharing values only
  // shareDenyWrite is known here; without it the file is shared for reading
  // and writing. The text and binary types change nothing.
  enum OpenFlags : std::uint32_t {
    modeRead = 0,
    modeWrite = 1,
    modeReadWrite = 2,
    shareDenyWrite = 0x20,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : std::uint32_t { begin = 0, current = 1, end = 2 };

  explicit CFile(marvox::platform::FileSystem& files);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  // Closes a file that is still open; errors are not reported.
  virtual ~CFile();

  // False, with the cause in error when one is given, when the file cannot
  // be opened or this object is open already.
  virtual bool Open(const char16_t* fileName, std::uint32_t openFlags, CFileException* error = nullptr);
  // The number of bytes read; 0 at the end of the file.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count);
  // Raises diskFull when fewer bytes than count were stored.
  virtual void Write(const void* buffer, std::uint32_t count);
  virtual std::uint64_t Seek(std::int64_t offset, std::uint32_t from);
  // Puts the file's data on the disk.
  virtual void Flush();
  // The handle is released even when closing raises.
  virtual void Close();

  bool IsOpen() const { return handle_.has_value(); }
  const std::u16string& GetFileName() const { return fileName_; }

protected:
  marvox::platform::FileSystem& Files() const { return files_; }
  // Where the handle is, known from this object's own operations without
  // asking the platform; nothing after a failed one.
  std::optional<std::uint64_t> KnownHandlePosition() const { return handlePosition_; }

private:
  marvox::platform::FileHandle OpenHandle() const;
  [[noreturn]] void Raise(CFileException::Cause cause) const;

  marvox::platform::FileSystem& files_;
  std::optional<marvox::platform::FileHandle> handle_;
  std::u16string fileName_;
  std::optional<std::uint64_t> handlePosition_;
};
