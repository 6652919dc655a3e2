#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "device_paths.h"
#include "marvox/host_platform/owner_only_files.h"
#include "marvox/sim/device.h"
#include "sim_platform.h"

// A shared block of the simulated device is a file in the device's run
// folder, mapped by every holder. Each handle holds a shared lock on its
// first byte; a view keeps its handle's open file, and so that lock, alive
// until it is unmapped, and the system drops the locks of a process that
// dies. The block exists exactly while some lock is held: an opener that
// finds none starts a new, zero-filled block. Openers take turns on the
// second byte, and each takes its shared lock before it looks for others,
// so a holder that leaves meanwhile cannot make it miss a fresh start.
namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

constexpr off_t kHolders = 0;
constexpr off_t kOpeners = 1;

bool Lock(int descriptor, short type, off_t byte, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  while (fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::optional<fs::path> BlockFile(std::u16string_view name) {
  const auto device = DeviceFolderIfAvailable();
  if (!device) return std::nullopt;
  return RunTimeFolder(*device) / "shared" / (RunTimeFileName(name) + ".block");
}

// Under the openers' turn: a new block when nobody else holds one.
bool JoinBlock(int descriptor, std::uint32_t size) {
  if (!Lock(descriptor, F_RDLCK, kHolders, false)) return false;
  if (Lock(descriptor, F_WRLCK, kHolders, false)) {
    // Alone: whatever the file holds is an earlier block's.
    if (ftruncate(descriptor, 0) != 0 || ftruncate(descriptor, size) != 0) return false;
    return Lock(descriptor, F_RDLCK, kHolders, false);
  }
  return true;
}

}  // namespace

std::optional<platform::SharedBlockHandle> DeviceSharedMemory::CreateOrOpen(std::u16string_view name,
                                                                           std::uint32_t size) {
  if (size == 0) return std::nullopt;
  const auto file = BlockFile(name);
  if (!file) return std::nullopt;
  platform::MakeOwnerOnlyFolders(file->parent_path());
  const int descriptor = open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::nullopt;
  const bool joined = Lock(descriptor, F_WRLCK, kOpeners, true) && JoinBlock(descriptor, size);
  Lock(descriptor, F_UNLCK, kOpeners, false);
  if (!joined) {
    close(descriptor);
    return std::nullopt;
  }
  return static_cast<platform::SharedBlockHandle>(descriptor) + 1;
}

std::optional<platform::SharedView> DeviceSharedMemory::MapView(platform::SharedBlockHandle block) {
  const int descriptor = static_cast<int>(block - 1);
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || status.st_size <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  if (bytes == MAP_FAILED) return std::nullopt;
  return platform::SharedView{static_cast<std::uint8_t*>(bytes), size};
}

void DeviceSharedMemory::Unmap(const platform::SharedView& view) { munmap(view.bytes, view.size); }

void DeviceSharedMemory::Close(platform::SharedBlockHandle block) { close(static_cast<int>(block - 1)); }

bool SharedBlockExists(std::u16string_view name) {
  const auto file = BlockFile(name);
  if (!file) return false;
  const int descriptor = open(file->c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return false;
  // Held by someone exactly when the holders' byte cannot be taken alone.
  const bool held = Lock(descriptor, F_WRLCK, kOpeners, true) && !Lock(descriptor, F_WRLCK, kHolders, false);
  close(descriptor);
  return held;
}

}  // namespace marvox::sim
