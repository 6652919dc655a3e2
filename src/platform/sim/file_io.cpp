#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "device_entries.h"
#include "sim_platform.h"

namespace marvox::sim {
namespace {

using platform::FileError;

int DescriptorOf(platform::FileHandle file) { return static_cast<int>(file); }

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
  if (fstat(descriptor, &status) != 0) return FileErrorOf(errno);
  if (S_ISDIR(status.st_mode)) return FileError::AccessDenied;
  if (!TakeSharingLock(descriptor, mode)) {
    return errno == EAGAIN || errno == EACCES ? FileError::SharingViolation : FileErrorOf(errno);
  }
  if (mode.creation == platform::FileCreation::CreateOrEmpty && ftruncate(descriptor, 0) != 0) return FileErrorOf(errno);
  return FileError::None;
}

enum class ShortStep { GoesOn, Ends };

// Repeats a read or write until all count bytes are through, the system
// moves none (the end of the file, or a full disk), or it fails. A read also
// ends at a step that moves fewer bytes than asked: on a file only its end
// does that, and a read more would only find nothing.
template <typename Step>
FileError Transfer(std::size_t count, std::size_t& done, ShortStep shortStep, Step step) {
  done = 0;
  while (done < count) {
    const ssize_t moved = step(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return FileErrorOf(errno);
    if (moved == 0) break;
    const bool whole = static_cast<std::size_t>(moved) == count - done;
    done += static_cast<std::size_t>(moved);
    if (!whole && shortStep == ShortStep::Ends) break;
  }
  return FileError::None;
}

// Opens a path given in the letter case of its names in one step, through no
// link: from the volume's folder open as root, beneath it; or, with no root,
// by the host path, where no link may lie above the volume's folder either.
// ENOENT also when a name is there in another letter case, which only a walk
// through the folders finds.
int OpenAtOnce(const VolumePath& path, int flags) {
  std::string relative = path.root ? "" : path.host;
  for (const auto& name : path.names) {
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>((flags & ~O_CREAT) | O_NOFOLLOW);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (path.root ? RESOLVE_BENEATH : 0);
  const int from = path.root ? path.root.get() : AT_FDCWD;
  return static_cast<int>(syscall(SYS_openat2, from, relative.c_str(), &how, sizeof how));
}

// A file without write permission is read-only on the device, and the device
// neither replaces nor deletes it (the host would, rename and unlink ignore
// the file's own mode); a link is none of the device's files.
FileError Untouchable(const DeviceEntry& entry) {
  struct stat status {};
  if (fstatat(entry.folder.get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return FileError::None;
  if (S_ISLNK(status.st_mode)) return FileError::BadPath;
  if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) return FileError::AccessDenied;
  return FileError::None;
}

}  // namespace

// The volume's folder is opened only when its host path has a link in it,
// or the path's names must be looked for.
FileError DeviceFileSystem::Open(std::u16string_view path, platform::FileOpenMode mode, platform::FileHandle& file) {
  const auto layout = CurrentDeviceLayout();
  if (!layout) return FileError::BadPath;
  VolumePath target;
  if (const auto error = LocateVolume(*layout, path, target); error != FileError::None) return error;
  if (target.names.empty()) return FileError::AccessDenied;  // a volume's folder
  const int flags = OpenFlags(mode);
  int descriptor = OpenAtOnce(target, flags);
  if (descriptor < 0) {
    if (const auto error = EnterVolume(target); error != FileError::None) return error;
    descriptor = OpenAtOnce(target, flags);
  }
  // Not there as named, or the system has no such call or refuses it (a
  // sandbox may): a walk through the folders.
  if (descriptor < 0 && (errno == ENOENT || errno == ENOSYS || errno == EPERM)) {
    DeviceEntry entry;
    if (const auto error = FindEntry(std::move(target), entry); error != FileError::None) return error;
    descriptor = openat(entry.folder.get(), entry.name.c_str(), flags | O_NOFOLLOW, 0600);
  }
  if (descriptor < 0) return FileErrorOf(errno);
  if (const auto error = Opened(descriptor, mode); error != FileError::None) {
    close(descriptor);
    return error;
  }
  file = static_cast<platform::FileHandle>(descriptor);
  return FileError::None;
}

FileError DeviceFileSystem::Read(platform::FileHandle file, std::span<std::uint8_t> into, std::size_t& read) {
  return Transfer(into.size(), read, ShortStep::Ends, [&](std::size_t done) {
    return ::read(DescriptorOf(file), into.data() + done, into.size() - done);
  });
}

FileError DeviceFileSystem::Write(platform::FileHandle file, std::span<const std::uint8_t> bytes,
                                  std::size_t& written) {
  return Transfer(bytes.size(), written, ShortStep::GoesOn, [&](std::size_t done) {
    return ::write(DescriptorOf(file), bytes.data() + done, bytes.size() - done);
  });
}

FileError DeviceFileSystem::Seek(platform::FileHandle file, std::int64_t offset, platform::SeekOrigin origin,
                                 std::uint64_t& position) {
  static_assert(std::numeric_limits<off_t>::digits >= 63);
  const int whence = origin == platform::SeekOrigin::Begin ? SEEK_SET
                     : origin == platform::SeekOrigin::Current ? SEEK_CUR
                                                                : SEEK_END;
  const off_t reached = lseek(DescriptorOf(file), static_cast<off_t>(offset), whence);
  if (reached < 0) return FileErrorOf(errno);
  position = static_cast<std::uint64_t>(reached);
  return FileError::None;
}

FileError DeviceFileSystem::Flush(platform::FileHandle file) {
  return fsync(DescriptorOf(file)) == 0 ? FileError::None : FileErrorOf(errno);
}

FileError DeviceFileSystem::Close(platform::FileHandle file) {
  // The descriptor is released even when close reports an error.
  return close(DescriptorOf(file)) == 0 || errno == EINTR ? FileError::None : FileErrorOf(errno);
}

FileError DeviceFileSystem::Delete(std::u16string_view path) {
  DeviceEntry entry;
  if (const auto error = FindEntry(path, entry); error != FileError::None) return error;
  if (entry.name.empty()) return FileError::AccessDenied;  // a volume's folder
  if (const auto error = Untouchable(entry); error != FileError::None) return error;
  if (unlinkat(entry.folder.get(), entry.name.c_str(), 0) != 0) return FileErrorOf(errno);
  SyncFolder(entry.folder.get());
  return FileError::None;
}

// rename(2) is the one step; the folder is synced so that the step itself
// survives a crash. Once rename has succeeded the target holds the new
// content, so a failing folder sync is not reported as a failed replace.
// Volumes are apart as on the device, wherever their host folders are.
FileError DeviceFileSystem::Replace(std::u16string_view replacement, std::u16string_view target) {
  DeviceEntry from, to;
  if (const auto error = FindEntry(replacement, from); error != FileError::None) return error;
  if (const auto error = FindEntry(target, to); error != FileError::None) return error;
  if (from.name.empty() || to.name.empty()) return FileError::BadPath;
  if (from.volume != to.volume) return FileError::NotSameVolume;
  if (EntryType(from.folder.get(), from.name) == S_IFLNK) return FileError::BadPath;
  if (const auto error = Untouchable(to); error != FileError::None) return error;
  if (renameat(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str()) != 0) return FileErrorOf(errno);
  SyncFolder(to.folder.get());
  if (from.host.parent_path() != to.host.parent_path()) SyncFolder(from.folder.get());
  return FileError::None;
}

}  // namespace marvox::sim
