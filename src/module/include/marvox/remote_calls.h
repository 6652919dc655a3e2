#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// The module's remote calls: X(name, subsystem folder, takes a request).
// The module exports exactly these, and hosts invoke nothing else.
#define MARVOX_REMOTE_CALLS(X)            \
  X(CeGetRemStatus, runtime, false)       \
  X(CeStopRuntime, runtime, false)        \
  X(CeReloadScreen, runtime, false)       \
  X(CePostMessage, runtime, true)         \
  X(CeStartRuntime, runtime, true)        \
  X(CeStartTask, tasks, true)             \
  X(CeEndTask, tasks, true)               \
  X(CeCheckTasksRunning, tasks, true)     \
  X(CeGetProcessor, system, false)        \
  X(CeGetUserDefaultLCID, system, false)  \
  X(CeGetDLLVersion, system, false)       \
  X(CeRegisterCOM, system, true)         \
  X(CeGetRegValue, registry, true)        \
  X(CeSetRegValue, registry, true)        \
  X(CeSaveRegistry, registry, true)        \
  X(CeMyGetPrivateProfileString, profile, true) \
  X(CeMyGetPrivateProfileInt, profile, true)    \
  X(CeMyWritePrivateProfileString, profile, true)

namespace marvox {

// The signature of every entry point: request size and block, reply size and
// block, and the service's stream, which no call reads. Always returns 0.
using RemoteCallEntry = std::int32_t(std::uint32_t requestSize, std::uint8_t* request, std::uint32_t* replySize,
                                     std::uint8_t** reply, void* stream);

struct RemoteCallInfo {
  std::string_view name;
  bool takesRequest;
};

#define MARVOX_REMOTE_CALL_INFO(name, subsystem, takesRequest) RemoteCallInfo{#name, takesRequest},
inline constexpr std::array kRemoteCalls = {MARVOX_REMOTE_CALLS(MARVOX_REMOTE_CALL_INFO)};
#undef MARVOX_REMOTE_CALL_INFO

// Nothing for a name that is not one of the module's calls.
constexpr const RemoteCallInfo* FindRemoteCall(std::string_view name) {
  for (const auto& call : kRemoteCalls) {
    if (call.name == name) return &call;
  }
  return nullptr;
}

}  // namespace marvox
