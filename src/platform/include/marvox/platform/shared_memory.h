#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marvox::platform {

using SharedBlockHandle = std::uintptr_t;

struct SharedView {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;  // how many bytes may be read and written
};

// Named memory-only blocks shared by the processes of the device. A block
// exists while some process holds a handle or a view of it; a new one is
// zero-filled.
class SharedMemory {
public:
  virtual ~SharedMemory() = default;
  // Creates the block of that name with size bytes, or opens the one that
  // exists already; nothing when neither is possible.
  virtual std::optional<SharedBlockHandle> CreateOrOpen(std::u16string_view name, std::uint32_t size) = 0;
  // A read/write view of the whole block.
  virtual std::optional<SharedView> MapView(SharedBlockHandle block) = 0;
  virtual void Unmap(const SharedView& view) = 0;
  virtual void Close(SharedBlockHandle block) = 0;
};

}  // namespace marvox::platform
