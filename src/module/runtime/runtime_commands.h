#pragma once
#include "call/call_body.h"

// The calls that act on the runtime through its window alone; none waits
// for the runtime.
namespace marvox::runtime {

// Takes no request. Gives 06 01 while a runtime window exists, 06 00 when
// none does.
call::CallBody CeGetRemStatus;

// Takes no request. Posts stop (1418) and then close (16) to the runtime
// window when there is one, and gives 06 either way.
call::CallBody CeStopRuntime;

// Takes no request. Posts reload screen (1363, wParam 2) to the runtime
// window when there is one, and gives 06 either way.
call::CallBody CeReloadScreen;

// Takes a field list of three decimal numbers, message TAB wParam TAB lParam,
// over every whole unit (an odd last byte is dropped, a zero unit ends only
// the number it is in, a fourth field is ignored), each read as ParseDecimal
// reads it. Gives 06 00 once the message is posted, even when the post
// fails; 15 0E (REPLY_NAK, NAK_NOT_RUNNING) without a runtime window,
// whatever the request.
call::CallBody CePostMessage;

}  // namespace marvox::runtime
