#pragma once
#include <cstdint>
#include <optional>

#include "call/call_body.h"

// The running runtime's main window and the messages it is posted.
namespace marvox::runtime {

inline constexpr std::uint32_t MSG_STOP_RUNTIME = 1418;
inline constexpr std::uint32_t MSG_CLOSE_WINDOW = 16;  // the platform's standard request to close
inline constexpr std::uint32_t MSG_RELOAD_SCREEN = 1363;
inline constexpr std::uint32_t RELOAD_SCREEN_WPARAM = 2;

// The runtime's top-level window: one of class "WCE_MarvoxClass", else one
// of class "MarvoxClass"; nothing when the runtime does not run. Looked up
// afresh by every call that addresses the runtime.
std::optional<platform::WindowHandle> FindRuntimeWindow(Platform& platform);

}  // namespace marvox::runtime
