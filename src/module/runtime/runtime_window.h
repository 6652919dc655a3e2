#pragma once
#include <cstdint>
#include <optional>

#include "call/call_body.h"

// The running runtime's main window.
namespace marvox::runtime {

// The runtime's top-level window: one of class wire::kRuntimeWindowClass,
// else one of wire::kOlderRuntimeWindowClass; nothing when the runtime does not run. Looked up
// afresh by every call that addresses the runtime.
std::optional<platform::WindowHandle> FindRuntimeWindow(Platform& platform);

}  // namespace marvox::runtime
