#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "marvox/sim/device.h"
#include "posix_platform.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;
using platform::FileError;

FileError ErrorOf(int error, const fs::path& path = {}) {
  switch (error) {
    case ENOENT: {
      std::error_code ignored;
      return path.empty() || fs::is_directory(path.parent_path(), ignored) ? FileError::NotFound : FileError::BadPath;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return FileError::BadPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return FileError::AccessDenied;
    case EMFILE:
    case ENFILE: return FileError::TooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError::DiskFull;
    case EINVAL:
    case EOVERFLOW: return FileError::BadSeek;
    case EIO: return FileError::HardIo;
    case EXDEV: return FileError::NotSameVolume;
    default: return FileError::Generic;
  }
}

int Descriptor(platform::FileHandle file) { return static_cast<int>(file); }

// Sharing through open-file-description locks, which hold between processes
// and between two opens in one process alike, and go with the descriptor.
// A reader that denies writing shares its lock with other such readers; a
// writer's lock excludes every opener that locks, so it meets each reader
// that denies writing (as on the device) and also each other writer (there
// two writers sharing everything could coexist; here they never do). A
// reader that denies nothing locks nothing.
bool TakeSharingLock(int descriptor, const platform::FileOpenMode& mode) {
  struct flock range {};
  range.l_whence = SEEK_SET;
  if (mode.access != platform::FileAccess::Read) {
    range.l_type = F_WRLCK;
  } else if (mode.denyWrite) {
    range.l_type = F_RDLCK;
  } else {
    return true;
  }
  int outcome;
  while ((outcome = fcntl(descriptor, F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
  }
  return outcome == 0;
}

int OpenFlags(const platform::FileOpenMode& mode) {
  int flags = O_CLOEXEC;
  switch (mode.access) {
    case platform::FileAccess::Read: flags |= O_RDONLY; break;
    case platform::FileAccess::Write: flags |= O_WRONLY; break;
    case platform::FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  // Never O_TRUNC: the file is emptied only once the sharing lock is held.
  if (mode.creation != platform::FileCreation::OpenExisting) flags |= O_CREAT;
  return flags;
}

FileError Opened(int descriptor, const platform::FileOpenMode& mode) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return ErrorOf(errno);
  if (S_ISDIR(status.st_mode)) return FileError::AccessDenied;
  if (!TakeSharingLock(descriptor, mode)) {
    return errno == EAGAIN || errno == EACCES ? FileError::SharingViolation : ErrorOf(errno);
  }
  if (mode.creation == platform::FileCreation::CreateOrEmpty && ftruncate(descriptor, 0) != 0) return ErrorOf(errno);
  return FileError::None;
}

// Repeats a read or write until all count bytes are through, the system
// moves none (the end of the file, or a full disk), or it fails.
template <typename Step>
FileError Transfer(std::size_t count, std::size_t& done, Step step) {
  done = 0;
  while (done < count) {
    const ssize_t moved = step(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return ErrorOf(errno);
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return FileError::None;
}

// A file without write permission is read-only on the device, and the device
// neither replaces nor deletes it (the host would, rename and unlink ignore
// the file's own mode).
bool IsReadOnlyFile(const fs::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// The folder holding path, made durable after an entry of it changed.
void SyncFolderOf(const fs::path& path) {
  const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

}  // namespace

FileError DeviceFileSystem::Open(std::u16string_view path, platform::FileOpenMode mode, platform::FileHandle& file) {
  const auto host = HostPath(path);
  if (!host || host->filename().empty()) return FileError::BadPath;
  const int descriptor = open(host->c_str(), OpenFlags(mode), 0644);
  if (descriptor < 0) return ErrorOf(errno, *host);
  if (const auto error = Opened(descriptor, mode); error != FileError::None) {
    close(descriptor);
    return error;
  }
  file = static_cast<platform::FileHandle>(descriptor);
  return FileError::None;
}

FileError DeviceFileSystem::Read(platform::FileHandle file, std::span<std::uint8_t> into, std::size_t& read) {
  return Transfer(into.size(), read, [&](std::size_t done) {
    return ::read(Descriptor(file), into.data() + done, into.size() - done);
  });
}

FileError DeviceFileSystem::Write(platform::FileHandle file, std::span<const std::uint8_t> bytes,
                                  std::size_t& written) {
  return Transfer(bytes.size(), written, [&](std::size_t done) {
    return ::write(Descriptor(file), bytes.data() + done, bytes.size() - done);
  });
}

FileError DeviceFileSystem::Seek(platform::FileHandle file, std::int64_t offset, platform::SeekOrigin origin,
                                 std::uint64_t& position) {
  static_assert(std::numeric_limits<off_t>::digits >= 63);
  const int whence = origin == platform::SeekOrigin::Begin ? SEEK_SET
                     : origin == platform::SeekOrigin::Current ? SEEK_CUR
                                                                : SEEK_END;
  const off_t reached = lseek(Descriptor(file), static_cast<off_t>(offset), whence);
  if (reached < 0) return ErrorOf(errno);
  position = static_cast<std::uint64_t>(reached);
  return FileError::None;
}

FileError DeviceFileSystem::Flush(platform::FileHandle file) {
  return fsync(Descriptor(file)) == 0 ? FileError::None : ErrorOf(errno);
}

FileError DeviceFileSystem::Close(platform::FileHandle file) {
  // The descriptor is released even when close reports an error.
  return close(Descriptor(file)) == 0 || errno == EINTR ? FileError::None : ErrorOf(errno);
}

FileError DeviceFileSystem::Delete(std::u16string_view path) {
  const auto host = HostPath(path);
  if (!host) return FileError::BadPath;
  if (IsReadOnlyFile(*host)) return FileError::AccessDenied;
  if (unlink(host->c_str()) != 0) return ErrorOf(errno, *host);
  SyncFolderOf(*host);
  return FileError::None;
}

// rename(2) is the one step; the folder is synced so that the step itself
// survives a crash. Once rename has succeeded the target holds the new
// content, so a failing folder sync is not reported as a failed replace.
FileError DeviceFileSystem::Replace(std::u16string_view replacement, std::u16string_view target) {
  const auto from = HostPath(replacement);
  const auto to = HostPath(target);
  if (!from || !to || to->filename().empty()) return FileError::BadPath;
  if (IsReadOnlyFile(*to)) return FileError::AccessDenied;
  if (rename(from->c_str(), to->c_str()) != 0) return ErrorOf(errno, *to);
  SyncFolderOf(*to);
  if (from->parent_path() != to->parent_path()) SyncFolderOf(*from);
  return FileError::None;
}

}  // namespace marvox::sim
