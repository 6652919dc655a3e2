#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "marvox/platform/heap.h"
#include "marvox/platform/libraries.h"

// Windows only: the desktop process's local heap (LocalAlloc and LocalFree),
// through which a desktop tool and the platform's remote API hand blocks to
// each other.
namespace marvox::desktop {

platform::LocalHeap& ProcessLocalHeap();

// The size of a live block of the local heap, as the heap tells it.
std::size_t LocalBlockSize(const void* block);

// What a library did with the local heap.
struct HeapEvent {
  enum class Kind { Allocated, Released };
  Kind kind;
  const void* block;
  std::size_t size;  // of an allocation
};

// Watches one loaded library's use of the local heap: its imports of
// LocalAlloc and LocalFree are rerouted through a recorder (which calls the
// real functions) while the watch lives. One watch at a time.
class LocalHeapWatch {
public:
  // Nothing when the library imports neither function or its imports
  // cannot be rerouted.
  static std::unique_ptr<LocalHeapWatch> Attach(platform::ModuleHandle library);
  ~LocalHeapWatch();
  LocalHeapWatch(const LocalHeapWatch&) = delete;
  LocalHeapWatch& operator=(const LocalHeapWatch&) = delete;

  // What the library did since the last call, in order.
  std::vector<HeapEvent> TakeEvents();

private:
  explicit LocalHeapWatch(platform::ModuleHandle library) : library_(library) {}
  platform::ModuleHandle library_;
};

}  // namespace marvox::desktop
