#include <windows.h>

#include "wide.h"
#include "win32_platform.h"

namespace marvox::win32 {

std::optional<platform::LockHandle> Win32NamedLocks::Acquire(std::u16string_view name,
                                                             std::optional<std::chrono::milliseconds> timeout) {
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
  if (!mutex) return std::nullopt;
  const DWORD wait = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
  // An abandoned mutex is ours now: its holder died, and what it guarded is
  // rewritten by every holder from the start.
  const DWORD outcome = WaitForSingleObject(mutex, wait);
  if (outcome != WAIT_OBJECT_0 && outcome != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return std::nullopt;
  }
  return reinterpret_cast<platform::LockHandle>(mutex);
}

void Win32NamedLocks::Release(platform::LockHandle lock) {
  ReleaseMutex(reinterpret_cast<HANDLE>(lock));
  CloseHandle(reinterpret_cast<HANDLE>(lock));
}

}  // namespace marvox::win32
