#include "device_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "device_paths.h"
#include "owner_only_entries.h"
#include "marvox/sim/device.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;
using platform::FileError;

// A folder opened only to be walked through (which needs no right to read
// it); a link in its place is no folder.
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The first entry of folder, in the order of the listing, whose name equals
// name without regard to letter case.
std::optional<std::string> FindIgnoringCase(int folder, const std::string& name) {
  const auto wanted = text::FromUtf8(name);
  if (!wanted) return std::nullopt;
  for (auto& candidate : FolderNames(folder)) {
    const auto candidateText = text::FromUtf8(candidate);
    if (candidateText && text::EqualsIgnoreCase(*candidateText, *wanted)) return std::move(candidate);
  }
  return std::nullopt;
}

// Folder's subfolder name (found without regard to letter case, made when
// missing and asked to), open; an invalid descriptor with error set when it
// is missing (ENOENT), a link (ELOOP) or no folder (ENOTDIR).
Descriptor EnterFolder(int folder, const std::string& name, std::string& found, bool make, int& error) {
  found = name;
  Descriptor entered(openat(folder, name.c_str(), kWalkFlags));
  error = entered ? 0 : errno;
  if (error == ENOENT) {
    if (const auto other = FindIgnoringCase(folder, name)) {
      found = *other;
      entered = Descriptor(openat(folder, found.c_str(), kWalkFlags));
      error = entered ? 0 : errno;
    } else if (make) {
      if (const int made = MakeOwnerOnlyFolderAt(folder, name); made == 0 || made == EEXIST) {
        entered = Descriptor(openat(folder, name.c_str(), kWalkFlags));
        error = entered ? 0 : errno;
      }
    }
  }
  if (error == ENOTDIR && EntryType(folder, found) == S_IFLNK) error = ELOOP;
  return entered;
}

// A folder of the path that cannot be entered makes the path a bad one.
FileError FolderErrorOf(int error) { return error == ENOENT ? FileError::BadPath : FileErrorOf(error); }

bool IsBelow(const std::vector<std::string>& names, const std::vector<std::string>& folder) {
  if (names.size() < folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (!text::EqualsIgnoreCase(*text::FromUtf8(names[i]), *text::FromUtf8(folder[i]))) return false;
  }
  return true;
}

// The volume that holds names, and the names below its folder.
VolumePath Locate(const DeviceLayout& layout, std::vector<std::string> names) {
  VolumePath path;
  path.host = layout.root.native();
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < layout.volumes.size(); ++i) {
    if (!IsBelow(names, layout.volumes[i].names)) continue;
    path.volume = i + 1;
    path.host = layout.volumes[i].host.native();
    skipped = layout.volumes[i].names.size();
    break;
  }
  path.names.assign(std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(skipped)),
                    std::make_move_iterator(names.end()));
  return path;
}

}  // namespace

FileError FileErrorOf(int error) {
  switch (error) {
    case ENOENT: return FileError::NotFound;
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

std::vector<std::string> FolderNames(int folder) {
  std::vector<std::string> names;
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
  if (!entries) {
    if (listing >= 0) close(listing);
    return names;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(entries);
  return names;
}

std::string MatchName(int folder, const std::string& name) {
  if (EntryType(folder, name)) return name;
  return FindIgnoringCase(folder, name).value_or(name);
}

std::optional<mode_t> EntryType(int folder, const std::string& name) {
  struct stat status {};
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return status.st_mode & S_IFMT;
}

void SyncFolder(int folder) {
  const Descriptor synced(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (synced) fsync(synced.get());
}

FileError LocateVolume(const DeviceLayout& layout, std::u16string_view devicePath, VolumePath& path) {
  auto names = SplitDevicePath(devicePath);
  if (!names) return FileError::BadPath;
  path = Locate(layout, std::move(*names));
  return FileError::None;
}

FileError EnterVolume(VolumePath& path) {
  path.root = Descriptor(open(path.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return path.root ? FileError::None : FolderErrorOf(errno);
}

FileError EnterVolume(const DeviceLayout& layout, std::u16string_view devicePath, VolumePath& path) {
  if (const auto error = LocateVolume(layout, devicePath, path); error != FileError::None) return error;
  return EnterVolume(path);
}

FileError FindEntry(VolumePath path, DeviceEntry& entry, MissingFolders missing) {
  entry.volume = path.volume;
  entry.host = std::move(path.host);
  entry.folder = std::move(path.root);
  entry.name.clear();
  if (path.names.empty()) return FileError::None;
  for (std::size_t i = 0; i + 1 < path.names.size(); ++i) {
    std::string found;
    int error = 0;
    auto entered = EnterFolder(entry.folder.get(), path.names[i], found, missing == MissingFolders::Made, error);
    if (!entered) return FolderErrorOf(error);
    entry.folder = std::move(entered);
    entry.host /= found;
  }
  entry.name = MatchName(entry.folder.get(), path.names.back());
  entry.host /= entry.name;
  return FileError::None;
}

FileError FindEntry(std::u16string_view devicePath, DeviceEntry& entry, MissingFolders missing) {
  const auto layout = CurrentDeviceLayout();
  if (!layout) return FileError::BadPath;
  VolumePath path;
  if (const auto error = EnterVolume(*layout, devicePath, path); error != FileError::None) return error;
  return FindEntry(std::move(path), entry, missing);
}

FileError MakeFolders(const fs::path& root, const std::vector<std::string>& names) {
  Descriptor folder(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return FolderErrorOf(errno);
  for (const auto& name : names) {
    std::string found;
    int error = 0;
    folder = EnterFolder(folder.get(), name, found, true, error);
    if (!folder) return FolderErrorOf(error);
  }
  return FileError::None;
}

// Where the device's paths lead on the host, for tools and tests: as far as
// the folders exist they are found as every path is, and the rest of the
// names are taken as given. Nothing where a link is met.
std::optional<fs::path> HostPath(std::u16string_view devicePath) {
  const auto layout = CurrentDeviceLayout();
  auto names = SplitDevicePath(devicePath);
  if (!layout || !names) return std::nullopt;
  auto path = Locate(*layout, std::move(*names));
  fs::path host = path.host;
  Descriptor folder(open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t reached = 0;
  for (; folder && reached < path.names.size(); ++reached) {
    std::string found;
    int error = 0;
    auto entered = EnterFolder(folder.get(), path.names[reached], found, false, error);
    if (error == ELOOP) return std::nullopt;
    if (!entered) {
      // A file: whatever follows it names nothing, and is taken as given.
      if (error == ENOTDIR) {
        host /= found;
        ++reached;
      }
      break;
    }
    folder = std::move(entered);
    host /= found;
  }
  for (; reached < path.names.size(); ++reached) host /= path.names[reached];
  return host;
}

}  // namespace marvox::sim
