#include <windows.h>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {
namespace {

using platform::FileError;

FileError LastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: return FileError::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return FileError::BadPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return FileError::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileError::SharingViolation;
    case ERROR_TOO_MANY_OPEN_FILES: return FileError::TooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FileError::DiskFull;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK: return FileError::BadSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return FileError::HardIo;
    case ERROR_NOT_SAME_DEVICE: return FileError::NotSameVolume;
    default: return FileError::Generic;
  }
}

FileError Outcome(BOOL succeeded) { return succeeded ? FileError::None : LastError(); }

HANDLE Handle(platform::FileHandle file) { return reinterpret_cast<HANDLE>(file); }

DWORD AccessOf(platform::FileAccess access) {
  switch (access) {
    case platform::FileAccess::Read: return GENERIC_READ;
    case platform::FileAccess::Write: return GENERIC_WRITE;
    case platform::FileAccess::ReadWrite: return GENERIC_READ | GENERIC_WRITE;
  }
  return 0;
}

DWORD CreationOf(platform::FileCreation creation) {
  switch (creation) {
    case platform::FileCreation::OpenExisting: return OPEN_EXISTING;
    case platform::FileCreation::CreateOrEmpty: return CREATE_ALWAYS;
    case platform::FileCreation::CreateOrKeep: return OPEN_ALWAYS;
  }
  return OPEN_EXISTING;
}

}  // namespace

FileError Win32FileSystem::Open(std::u16string_view path, platform::FileOpenMode mode, platform::FileHandle& file) {
  const DWORD sharing = mode.denyWrite ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE opened = CreateFileW(Wide(path).c_str(), AccessOf(mode.access), sharing, nullptr,
                                    CreationOf(mode.creation), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  file = reinterpret_cast<platform::FileHandle>(opened);
  return FileError::None;
}

FileError Win32FileSystem::Read(platform::FileHandle file, std::span<std::uint8_t> into, std::size_t& read) {
  DWORD count = 0;
  const BOOL succeeded = ReadFile(Handle(file), into.data(), static_cast<DWORD>(into.size()), &count, nullptr);
  read = count;
  return Outcome(succeeded);
}

FileError Win32FileSystem::Write(platform::FileHandle file, std::span<const std::uint8_t> bytes,
                                 std::size_t& written) {
  DWORD count = 0;
  const BOOL succeeded = WriteFile(Handle(file), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr);
  written = count;
  return Outcome(succeeded);
}

FileError Win32FileSystem::Seek(platform::FileHandle file, std::int64_t offset, platform::SeekOrigin origin,
                                std::uint64_t& position) {
  LARGE_INTEGER distance{}, reached{};
  distance.QuadPart = offset;
  const DWORD method = origin == platform::SeekOrigin::Begin ? FILE_BEGIN
                       : origin == platform::SeekOrigin::Current ? FILE_CURRENT
                                                                  : FILE_END;
  if (!SetFilePointerEx(Handle(file), distance, &reached, method)) return LastError();
  position = static_cast<std::uint64_t>(reached.QuadPart);
  return FileError::None;
}

FileError Win32FileSystem::Flush(platform::FileHandle file) { return Outcome(FlushFileBuffers(Handle(file))); }

FileError Win32FileSystem::Close(platform::FileHandle file) { return Outcome(CloseHandle(Handle(file))); }

FileError Win32FileSystem::Delete(std::u16string_view path) { return Outcome(DeleteFileW(Wide(path).c_str())); }

FileError Win32FileSystem::Replace(std::u16string_view replacement, std::u16string_view target) {
  return Outcome(MoveFileExW(Wide(replacement).c_str(), Wide(target).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

}  // namespace marvox::win32
