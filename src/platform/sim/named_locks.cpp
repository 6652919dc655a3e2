#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "descriptor.h"
#include "device_paths.h"
#include "marvox/sim/device.h"
#include "sim_platform.h"

// A lock is a mutex in a file of the device's run-time folder, shared by
// every process that maps it. Robust, so that the next taker gets the lock of
// a holder that died; with priority inheritance, so that the system hands a
// released lock straight to the waiter that has waited longest: a taker that
// releases and asks again queues behind the others, and no waiter is starved
// by busier ones until its time runs out. Like a Windows mutex it belongs to
// the thread that took it, which releases it.
namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

pthread_mutex_t* MapMutex(int descriptor) {
  void* view = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  return view == MAP_FAILED ? nullptr : static_cast<pthread_mutex_t*>(view);
}

void Unmap(pthread_mutex_t* mutex) { munmap(mutex, sizeof(pthread_mutex_t)); }

bool InitializeMutex(int descriptor) {
  if (ftruncate(descriptor, sizeof(pthread_mutex_t)) != 0) return false;
  pthread_mutex_t* mutex = MapMutex(descriptor);
  if (!mutex) return false;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0 &&
                    pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  Unmap(mutex);
  return made;
}

// The file is made whole beside its place and linked into it, so that no
// taker maps a mutex half made; of two makers at once, the first link wins.
bool CreateLockFile(const fs::path& file) {
  std::string pending = file.string() + ".XXXXXX";
  const Descriptor descriptor(mkostemp(pending.data(), O_CLOEXEC));
  if (!descriptor) return false;
  const bool linked = InitializeMutex(descriptor.get()) && (link(pending.c_str(), file.c_str()) == 0 || errno == EEXIST);
  unlink(pending.c_str());
  return linked;
}

pthread_mutex_t* OpenLock(std::u16string_view name) {
  const auto folder = DeviceFolderIfAvailable();
  if (!folder) return nullptr;
  const auto locks = RunTimeFolder(*folder) / "locks";
  std::error_code error;
  fs::create_directories(locks, error);
  const auto file = locks / (RunTimeFileName(name) + ".mutex");
  int opened = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (opened < 0 && errno == ENOENT && CreateLockFile(file)) opened = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  const Descriptor descriptor(opened);
  struct stat status {};
  if (!descriptor || fstat(descriptor.get(), &status) != 0 ||
      status.st_size < static_cast<off_t>(sizeof(pthread_mutex_t)))
    return nullptr;
  return MapMutex(descriptor.get());
}

int Lock(pthread_mutex_t* mutex, std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return pthread_mutex_lock(mutex);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto wait = std::max(*timeout, std::chrono::milliseconds(0));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  deadline.tv_sec += static_cast<time_t>(seconds.count());
  deadline.tv_nsec += static_cast<long>(std::chrono::nanoseconds(wait - seconds).count());
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
}

}  // namespace

std::optional<platform::LockHandle> DeviceNamedLocks::Acquire(std::u16string_view name,
                                                              std::optional<std::chrono::milliseconds> timeout) {
  pthread_mutex_t* mutex = OpenLock(name);
  if (!mutex) return std::nullopt;
  int outcome = Lock(mutex, timeout);
  // Its holder died: what the lock guards is rewritten by every holder from
  // the start, so the lock is simply ours now.
  if (outcome == EOWNERDEAD) outcome = pthread_mutex_consistent(mutex);
  if (outcome != 0) {
    Unmap(mutex);
    return std::nullopt;
  }
  return reinterpret_cast<platform::LockHandle>(mutex);
}

void DeviceNamedLocks::Release(platform::LockHandle lock) {
  auto* mutex = reinterpret_cast<pthread_mutex_t*>(lock);
  pthread_mutex_unlock(mutex);
  Unmap(mutex);
}

}  // namespace marvox::sim
