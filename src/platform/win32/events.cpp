#include <windows.h>

#include "marvox/desktop/events.h"

namespace marvox::desktop {

std::unique_ptr<SignalEvent> SignalEvent::Create() {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return nullptr;
  return std::unique_ptr<SignalEvent>(new SignalEvent(event));
}

SignalEvent::~SignalEvent() { CloseHandle(handle_); }

void SignalEvent::Signal() { SetEvent(handle_); }

bool IsSignalled(SystemHandle handle, std::chrono::milliseconds timeout) {
  return WaitForSingleObject(handle, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

bool IsHandleOf(SystemHandle handle, SystemHandle object) {
  DWORD flags = 0;
  if (GetHandleInformation(handle, &flags) == 0) return false;
  // A closed handle's value is soon given to the next object made (the
  // system's debug output makes one on first use): only the object tells.
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  const auto compare = reinterpret_cast<Compare>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
  return !compare || compare(handle, object);
}

SystemHandle DuplicateSystemHandle(SystemHandle handle) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return duplicate;
}

void CloseSystemHandle(SystemHandle handle) { CloseHandle(handle); }

}  // namespace marvox::desktop
