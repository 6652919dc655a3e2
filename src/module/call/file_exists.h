#pragma once
#include "call_body.h"

namespace marvox::call {

// True when path names an existing entry that is not a directory; false for
// a null path and whenever the search finds nothing.
bool FileExists(Platform& platform, const char16_t* path);

}  // namespace marvox::call
