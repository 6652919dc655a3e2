#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marvox::platform {

using LockHandle = std::uintptr_t;

// Locks named for the whole device, excluding other threads and processes
// alike. A lock whose holder died is not left held: the next taker gets it.
class NamedLocks {
public:
  virtual ~NamedLocks() = default;
  // Waits at most timeout, or without limit when none is given; nothing when
  // the lock could not be taken.
  virtual std::optional<LockHandle> Acquire(std::u16string_view name,
                                            std::optional<std::chrono::milliseconds> timeout) = 0;
  virtual void Release(LockHandle lock) = 0;
};

}  // namespace marvox::platform
