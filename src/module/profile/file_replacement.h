#pragma once
#include <string_view>

#include "call/call_body.h"

namespace marvox::profile {

// Puts the flushed file replacement in target's place in one step, and
// replacement is gone afterwards. A target on another volume than
// replacement (a profile file on a storage card, the temporary file in
// "\Windows") cannot be reached by one rename: the content is first copied,
// and flushed, into a file beside the target, which then takes its place.
// On failure target is as it was.
platform::FileError ReplaceFile(Platform& platform, std::u16string_view replacement, std::u16string_view target);

}  // namespace marvox::profile
