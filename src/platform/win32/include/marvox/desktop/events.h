#pragma once
#include <chrono>
#include <memory>

// Windows only, for the desktop bridge and the desktop tool that tries it:
// the event through which the platform's remote API tells a tool that its
// connection has been made.
namespace marvox::desktop {

// A handle of the system's, as the tool holds it.
using SystemHandle = void*;

// A manual-reset event, not signalled when made; closed with the object.
class SignalEvent {
public:
  // Nothing when the system has no event to give.
  static std::unique_ptr<SignalEvent> Create();
  ~SignalEvent();
  SignalEvent(const SignalEvent&) = delete;
  SignalEvent& operator=(const SignalEvent&) = delete;

  SystemHandle Handle() const { return handle_; }
  void Signal();

private:
  explicit SignalEvent(SystemHandle handle) : handle_(handle) {}
  SystemHandle handle_;
};

// Whether the object behind handle is signalled within timeout.
bool IsSignalled(SystemHandle handle, std::chrono::milliseconds timeout);
// Whether handle is an open handle of this process to the same object as
// object (another open handle of it); not when its value was closed and
// given to another object since.
bool IsHandleOf(SystemHandle handle, SystemHandle object);
// A second handle of the same object, which keeps it alive; closed with CloseSystemHandle.
SystemHandle DuplicateSystemHandle(SystemHandle handle);
void CloseSystemHandle(SystemHandle handle);

}  // namespace marvox::desktop
