#include "journal.h"

#include <atomic>
#include <cstring>

namespace {

// Fixed storage and a lock of its own: in a host that does not hold this
// library (the device service), every registration loads and unloads it
// with its server, so it must leave nothing behind, and on Windows the
// toolchain's runtime, linked into each library, keeps part of what its
// allocations and mutexes take. A registration notes at most three events;
// the tests forget them before each.
constexpr std::size_t kMostEvents = 64;
constexpr std::size_t kMostEventBytes = 32;

char events[kMostEvents][kMostEventBytes];
std::size_t eventCount = 0;
std::atomic_flag busy = ATOMIC_FLAG_INIT;

struct Held {
  Held() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Held() { busy.clear(std::memory_order_release); }
};

}  // namespace

void NoteServerEvent(const char* event) noexcept {
  Held held;
  if (eventCount == kMostEvents) return;
  std::strncpy(events[eventCount], event, kMostEventBytes - 1);
  ++eventCount;
}

std::size_t ServerEventCount() noexcept {
  Held held;
  return eventCount;
}

const char* ServerEvent(std::size_t index) noexcept {
  Held held;
  return index < eventCount ? events[index] : nullptr;
}

void ForgetServerEvents() noexcept {
  Held held;
  eventCount = 0;
}
