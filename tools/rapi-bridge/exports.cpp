// rapi.dll: the platform's desktop remote-API entry points that a desktop
// tool uses to reach the module (init, invoke in block mode, free, errors),
// spoken over the device service's protocol. Exported under their plain
// names through the .def file of the target's bitness, whose decorated names
// also pin every entry point's stack size on x86.
#include <memory>
#include <string>

#include "bridge_session.h"
#include "marvox/desktop/calling_convention.h"
#include "marvox/desktop/debugger.h"
#include "marvox/desktop/events.h"
#include "marvox/desktop/local_heap.h"
#include "marvox/desktop/sockets.h"

namespace {

using namespace marvox::bridge;

// RAPIINIT, field for field.
struct RapiInit {
  std::uint32_t cbSize;
  void* heRapiInit;
  std::int32_t hrRapiInit;
};

constexpr Outcome kInvalidArguments = Win32Failure(kErrorInvalidParameter);
constexpr Outcome kOutOfMemory = Win32Failure(kErrorNotEnoughMemory);

// The outcome of this thread's last call, as CeGetLastError reports it: the
// protocol carries no last error of the device's.
thread_local std::uint32_t lastError = 0;

BridgeSession& Session() {
  // Never destroyed: the DLL may be unloaded while the loader holds its
  // lock, where waiting for a thread of ours would never end.
  static auto* session = [] {
    // Winsock is this DLL's to start (winsock_ownership.cpp): here, on first
    // use, rather than in DllMain. It stays started until the process ends,
    // since ending it in DllMain is forbidden too; a start that failed shows
    // in the first connection's error.
    if (const auto error = marvox::desktop::StartSockets())
      marvox::desktop::WriteDebuggerLine("rapi.dll: Winsock did not start, error " + std::to_string(error));
    return new BridgeSession(marvox::desktop::ProcessLocalHeap(), LoadSettings, marvox::desktop::WriteDebuggerLine);
  }();
  return *session;
}

template <typename Call>
std::int32_t Answer(Call call) {
  Outcome outcome = kOutOfMemory;
  // No exception leaves the DLL; one that reaches here means memory ran out.
  try {
    outcome = call();
  } catch (...) {
  }
  lastError = outcome.lastError;
  return outcome.result;
}

class EventNotice final : public InitNotice {
public:
  EventNotice(RapiInit* init, std::unique_ptr<marvox::desktop::SignalEvent> event)
      : init_(init), event_(std::move(event)) {}
  void Tell(std::int32_t result) override {
    init_->hrRapiInit = result;
    event_->Signal();
  }

private:
  RapiInit* init_;
  std::unique_ptr<marvox::desktop::SignalEvent> event_;
};

}  // namespace

extern "C" {

std::int32_t MARVOX_WINAPI CeRapiInit() {
  return Answer([] { return Session().Init(); });
}

std::int32_t MARVOX_WINAPI CeRapiInitEx(RapiInit* init) {
  return Answer([init] {
    if (!init || init->cbSize != sizeof(RapiInit)) return kInvalidArguments;
    auto event = marvox::desktop::SignalEvent::Create();
    if (!event) return Outcome{kFail, kErrorNotEnoughMemory};
    init->heRapiInit = event->Handle();
    const auto outcome = Session().InitEx(std::make_unique<EventNotice>(init, std::move(event)));
    if (!outcome.succeeded()) init->heRapiInit = nullptr;
    return outcome;
  });
}

std::int32_t MARVOX_WINAPI CeRapiUninit() {
  return Answer([] { return Session().Uninit(); });
}

std::int32_t MARVOX_WINAPI CeRapiInvoke(const char16_t* dllPath, const char16_t* functionName, std::uint32_t inputSize,
                                        std::uint8_t* input, std::uint32_t* outputSize, std::uint8_t** output,
                                        void** stream, std::uint32_t) {
  return Answer([&] {
    if (stream) *stream = nullptr;
    return Session().Invoke({dllPath, functionName, inputSize, input, stream != nullptr}, outputSize, output);
  });
}

std::int32_t MARVOX_WINAPI CeRapiFreeBuffer(void* buffer) {
  if (buffer) marvox::desktop::ProcessLocalHeap().Release(buffer);
  return kOk;
}

std::int32_t MARVOX_WINAPI CeRapiGetError() {
  // The session may be made here first; no exception leaves the DLL.
  try {
    return Session().ConnectionResult();
  } catch (...) {
    return kOutOfMemory.result;
  }
}

std::uint32_t MARVOX_WINAPI CeGetLastError() { return lastError; }

}  // extern "C"
