#pragma once
#include "call/call_body.h"

// The calls that act on the runtime through its window alone; none waits
// for the runtime.
namespace marvox::runtime {

call::CallBody CeGetRemStatus;
call::CallBody CeStopRuntime;
call::CallBody CeReloadScreen;
call::CallBody CePostMessage;

}  // namespace marvox::runtime
