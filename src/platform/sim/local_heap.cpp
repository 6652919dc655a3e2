#include <cstdlib>
#include <cstring>

#include "sim_platform.h"

namespace marvox::sim {
namespace {
thread_local std::uint64_t strayReleasesOfThisThread = 0;
}

TrackedLocalHeap::Shard& TrackedLocalHeap::ShardOf(const void* block) const {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  return shards_[((address >> 4) ^ (address >> 12)) % shards_.size()];
}

std::uint8_t* TrackedLocalHeap::Allocate(std::size_t size, bool zeroFill) {
  // A zero-byte block is still a block of its own, as on the device.
  const std::size_t stored = size == 0 ? 1 : size;
  auto* block = static_cast<std::uint8_t*>(zeroFill ? std::calloc(stored, 1) : std::malloc(stored));
  if (!block) return nullptr;
  auto& shard = ShardOf(block);
  std::lock_guard guard(shard.lock);
  shard.live[block] = LiveBlock{size, nextSerial_++};
  return block;
}

// A non-null address that is not a live block is counted, never freed: a
// second release must show up in the ledger, not corrupt the process.
void TrackedLocalHeap::Release(void* block) {
  if (!block) return;  // as the device's heap takes a null block
  {
    auto& shard = ShardOf(block);
    std::lock_guard guard(shard.lock);
    if (shard.live.erase(block) == 0) {
      ++strayReleasesOfThisThread;
      return;
    }
  }
  std::free(block);
}

std::optional<platform::HeapLedger::LiveBlock> TrackedLocalHeap::Find(const void* block) const {
  auto& shard = ShardOf(block);
  std::lock_guard guard(shard.lock);
  const auto found = shard.live.find(block);
  if (found == shard.live.end()) return std::nullopt;
  return found->second;
}

std::size_t TrackedLocalHeap::LiveBlockCount() const {
  std::size_t count = 0;
  for (auto& shard : shards_) {
    std::lock_guard guard(shard.lock);
    count += shard.live.size();
  }
  return count;
}

std::uint64_t TrackedLocalHeap::StrayReleasesOnThisThread() const { return strayReleasesOfThisThread; }

}  // namespace marvox::sim
