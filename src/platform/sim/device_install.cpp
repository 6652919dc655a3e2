#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "device_entries.h"
#include "device_install.h"
#include "marvox/text/utf16.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

// What a failed walk to the target's folder means, as the system would say it.
int SystemErrorOf(platform::FileError error) {
  switch (error) {
    case platform::FileError::TooManyOpenFiles: return EMFILE;
    case platform::FileError::AccessDenied: return EACCES;
    default: return ENOENT;
  }
}

bool CopyBytes(int from, int into) {
  for (;;) {
    const ssize_t moved = sendfile(into, from, nullptr, 1 << 20);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return moved == 0;
  }
}

}  // namespace

void CopyIntoDevice(const DeviceLayout& layout, const fs::path& source, std::u16string_view devicePath,
                    MissingFolders missing) {
  const fs::path shown = text::ToUtf8(devicePath).value_or("?");
  VolumePath path;
  DeviceEntry entry;
  auto error = EnterVolume(layout, devicePath, path);
  if (error == platform::FileError::None) error = FindEntry(std::move(path), entry, missing);
  if (error != platform::FileError::None) Fail("not a device path to copy into", shown, SystemErrorOf(error));
  if (entry.name.empty()) Fail("not a device path to copy into", shown, EISDIR);
  if (EntryType(entry.folder.get(), entry.name) == S_IFLNK) Fail("a link in the device", entry.host, ELOOP);

  const Descriptor from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!from || fstat(from.get(), &status) != 0) Fail("cannot read", source, errno);
  static std::atomic<unsigned> copies = 0;
  // Not named after the target: a name that is as long as it may be leaves no room.
  const std::string staged = ".copy." + std::to_string(getpid()) + "." + std::to_string(copies++);
  unlinkat(entry.folder.get(), staged.c_str(), 0);  // a crashed copy's
  Descriptor into(openat(entry.folder.get(), staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!into) Fail("cannot write", entry.host, errno);
  const bool written = CopyBytes(from.get(), into.get()) && fchmod(into.get(), status.st_mode & 0700) == 0 &&
                       fsync(into.get()) == 0 && close(into.release()) == 0 &&
                       renameat(entry.folder.get(), staged.c_str(), entry.folder.get(), entry.name.c_str()) == 0;
  if (!written) {
    const int reason = errno;
    unlinkat(entry.folder.get(), staged.c_str(), 0);
    Fail("cannot write", entry.host, reason);
  }
  SyncFolder(entry.folder.get());
}

void CopyIntoDevice(const fs::path& source, std::u16string_view devicePath, bool makeFolders) {
  const auto layout = CurrentDeviceLayout();
  if (!layout) Fail("no device to copy into", source, ENOENT);
  CopyIntoDevice(*layout, source, devicePath, makeFolders ? MissingFolders::Made : MissingFolders::Refused);
}

}  // namespace marvox::sim
