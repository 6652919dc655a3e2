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

bool IsOpenHandle(SystemHandle handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

SystemHandle DuplicateSystemHandle(SystemHandle handle) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return duplicate;
}

void CloseSystemHandle(SystemHandle handle) { CloseHandle(handle); }

}  // namespace marvox::desktop
