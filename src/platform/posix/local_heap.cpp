#include <cstdlib>
#include <cstring>

#include "posix_platform.h"

namespace marvox::sim {
namespace {
thread_local std::uint64_t strayReleasesOfThisThread = 0;
}

std::uint8_t* TrackedLocalHeap::Allocate(std::size_t size, bool zeroFill) {
  // A zero-byte block is still a block of its own, as on the device.
  const std::size_t stored = size == 0 ? 1 : size;
  auto* block = static_cast<std::uint8_t*>(zeroFill ? std::calloc(stored, 1) : std::malloc(stored));
  if (!block) return nullptr;
  std::lock_guard guard(lock_);
  live_[block] = LiveBlock{size, nextSerial_++};
  return block;
}

// A non-null address that is not a live block is counted, never freed: a
// second release must show up in the ledger, not corrupt the process.
void TrackedLocalHeap::Release(void* block) {
  if (!block) return;  // as the device's heap takes a null block
  {
    std::lock_guard guard(lock_);
    if (live_.erase(block) == 0) {
      ++strayReleasesOfThisThread;
      return;
    }
  }
  std::free(block);
}

std::optional<platform::HeapLedger::LiveBlock> TrackedLocalHeap::Find(const void* block) const {
  std::lock_guard guard(lock_);
  const auto found = live_.find(block);
  if (found == live_.end()) return std::nullopt;
  return found->second;
}

std::size_t TrackedLocalHeap::LiveBlockCount() const {
  std::lock_guard guard(lock_);
  return live_.size();
}

std::uint64_t TrackedLocalHeap::StrayReleasesOnThisThread() const { return strayReleasesOfThisThread; }

}  // namespace marvox::sim
