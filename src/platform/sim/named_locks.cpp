#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "device_paths.h"
#include "marvox/sim/device.h"
#include "sim_platform.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

// Open-file-description locks: one per open, so threads of one process
// exclude each other like processes do, and the system drops the lock of a
// holder that dies.
bool TakeLock(int descriptor, bool wait) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  while (fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::optional<platform::LockHandle> DeviceNamedLocks::Acquire(std::u16string_view name,
                                                              std::optional<std::chrono::milliseconds> timeout) {
  const auto folder = DeviceFolderIfAvailable();
  if (!folder) return std::nullopt;
  const auto locks = RunTimeFolder(*folder) / "locks";
  std::error_code error;
  fs::create_directories(locks, error);
  const int descriptor = open((locks / (RunTimeFileName(name) + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::nullopt;
  bool taken = false;
  if (!timeout) {
    taken = TakeLock(descriptor, true);
  } else {
    // No timed wait exists for these locks: retry with a growing pause.
    const auto deadline = std::chrono::steady_clock::now() + *timeout;
    auto pause = std::chrono::microseconds(100);
    while (!(taken = TakeLock(descriptor, false)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
  }
  if (!taken) {
    close(descriptor);
    return std::nullopt;
  }
  return static_cast<platform::LockHandle>(descriptor);
}

void DeviceNamedLocks::Release(platform::LockHandle lock) { close(static_cast<int>(lock)); }

}  // namespace marvox::sim
