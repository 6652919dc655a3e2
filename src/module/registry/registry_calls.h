#pragma once
#include "call/call_body.h"

// Registry string values under a root key named in text, and saving the
// registry into a file.
namespace marvox::registry {

call::CallBody CeGetRegValue;
call::CallBody CeSetRegValue;
call::CallBody CeSaveRegistry;

}  // namespace marvox::registry
