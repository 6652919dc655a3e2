#include <windows.h>

#include "marvox/desktop/local_heap.h"
#include "win32_platform.h"

namespace marvox::win32 {

std::uint8_t* Win32LocalHeap::Allocate(std::size_t size, bool zeroFill) {
  return static_cast<std::uint8_t*>(LocalAlloc(zeroFill ? LPTR : LMEM_FIXED, size));
}

void Win32LocalHeap::Release(void* block) { LocalFree(block); }

}  // namespace marvox::win32

namespace marvox::desktop {

platform::LocalHeap& ProcessLocalHeap() {
  static win32::Win32LocalHeap heap;
  return heap;
}

std::size_t LocalBlockSize(const void* block) { return LocalSize(const_cast<void*>(block)); }

}  // namespace marvox::desktop
