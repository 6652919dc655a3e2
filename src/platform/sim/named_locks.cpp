#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "descriptor.h"
#include "device_paths.h"
#include "marvox/host_platform/owner_only_files.h"
#include "process_descriptors.h"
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

// What a lock file holds.
struct LockRecord {
  pthread_mutex_t mutex;
  pid_t holder;  // the process that took the lock last
};

// How long a taker waits for a dead holder's process to end.
constexpr int kDyingHolderWaitMs = 2000;

LockRecord* MapRecord(int descriptor) {
  void* view = mmap(nullptr, sizeof(LockRecord), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  return view == MAP_FAILED ? nullptr : static_cast<LockRecord*>(view);
}

void Unmap(LockRecord* record) { munmap(record, sizeof(LockRecord)); }

bool InitializeMutex(int descriptor) {
  if (ftruncate(descriptor, sizeof(LockRecord)) != 0) return false;
  LockRecord* record = MapRecord(descriptor);
  if (!record) return false;
  pthread_mutex_t* mutex = &record->mutex;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0 &&
                    pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  Unmap(record);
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

LockRecord* OpenLock(std::u16string_view name) {
  const auto folder = DeviceFolderIfAvailable();
  if (!folder) return nullptr;
  const auto locks = RunTimeFolder(*folder) / "locks";
  platform::MakeOwnerOnlyFolders(locks);
  const auto file = locks / (RunTimeFileName(name) + ".mutex");
  int opened = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (opened < 0 && errno == ENOENT && CreateLockFile(file)) opened = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  const Descriptor descriptor(opened);
  struct stat status {};
  if (!descriptor || fstat(descriptor.get(), &status) != 0 ||
      status.st_size < static_cast<off_t>(sizeof(LockRecord)))
    return nullptr;
  return MapRecord(descriptor.get());
}

timespec DeadlineAfter(clockid_t clock, std::chrono::milliseconds wait) {
  timespec deadline{};
  clock_gettime(clock, &deadline);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  deadline.tv_sec += static_cast<time_t>(seconds.count());
  deadline.tv_nsec += static_cast<long>(std::chrono::nanoseconds(wait - seconds).count());
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  return deadline;
}

int Lock(pthread_mutex_t* mutex, std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return pthread_mutex_lock(mutex);
  const auto wait = std::max(*timeout, std::chrono::milliseconds(0));
  const timespec steady = DeadlineAfter(CLOCK_MONOTONIC, wait);
  const int outcome = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &steady);
  // Kernels before Linux 5.14 time a wait for a priority-inheriting mutex
  // only by the wall clock.
  if (outcome != ENOSYS && outcome != EINVAL) return outcome;
  const timespec wall = DeadlineAfter(CLOCK_REALTIME, wait);
  return pthread_mutex_timedlock(mutex, &wall);
}

// The system hands a dead holder's lock on as soon as the holder's thread
// has gone, before its process has closed its files: what the holder had
// open under the lock (a rewrite's temporary file) would still be open to
// the next holder. Waits until that process has ended, or for a while when
// it lives on (only a thread of it died).
void AwaitEndOf(pid_t process) {
  if (process <= 0 || process == getpid()) return;
  const Descriptor watch(OpenProcessDescriptor(process));
  if (!watch) return;  // ended already
  pollfd ended{watch.get(), POLLIN, 0};
  (void)poll(&ended, 1, kDyingHolderWaitMs);
}

}  // namespace

std::optional<platform::LockHandle> DeviceNamedLocks::Acquire(std::u16string_view name,
                                                              std::optional<std::chrono::milliseconds> timeout) {
  LockRecord* record = OpenLock(name);
  if (!record) return std::nullopt;
  int outcome = Lock(&record->mutex, timeout);
  // Its holder died: what the lock guards is rewritten by every holder from
  // the start, so once the holder's files are closed the lock is simply ours.
  if (outcome == EOWNERDEAD) {
    AwaitEndOf(record->holder);
    outcome = pthread_mutex_consistent(&record->mutex);
  }
  if (outcome != 0) {
    Unmap(record);
    return std::nullopt;
  }
  record->holder = getpid();
  return reinterpret_cast<platform::LockHandle>(record);
}

void DeviceNamedLocks::Release(platform::LockHandle lock) {
  auto* record = reinterpret_cast<LockRecord*>(lock);
  pthread_mutex_unlock(&record->mutex);
  Unmap(record);
}

}  // namespace marvox::sim
