#pragma once
#include "../call/call_body.h"

// The calls that act on the runtime through its window alone; none waits
// for the runtime.
namespace marvox::runtime {

frame::CallBody CeGetRemStatus;
frame::CallBody CeStopRuntime;
frame::CallBody CeReloadScreen;
frame::CallBody CePostMessage;

}  // namespace marvox::runtime
