#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace marvox::platform {

// What a heap that keeps track of its blocks can tell about them; lets the
// device service check that a call kept the request and reply contract.
class HeapLedger {
public:
  struct LiveBlock {
    std::size_t size;
    // Tells a block from a later one at the same address.
    std::uint64_t serial;
  };
  virtual ~HeapLedger() = default;
  // A block that is allocated and not yet released, or nothing.
  virtual std::optional<LiveBlock> Find(const void* block) const = 0;
  // How many blocks are allocated and not yet released.
  virtual std::size_t LiveBlockCount() const = 0;
  // Releases, made by the calling thread, of addresses that were not live
  // blocks at the time. Per thread, because a remote call runs on its
  // caller's thread while other calls run on theirs.
  virtual std::uint64_t StrayReleasesOnThisThread() const = 0;
};

// The platform's local heap: the request arrives in one of its blocks and the
// reply leaves in one.
class LocalHeap {
public:
  virtual ~LocalHeap() = default;
  // Nothing when memory runs out.
  virtual std::uint8_t* Allocate(std::size_t size, bool zeroFill) = 0;
  virtual void Release(void* block) = 0;
  // Nothing on a platform whose heap cannot be inspected.
  virtual const HeapLedger* Ledger() const = 0;
};

}  // namespace marvox::platform
