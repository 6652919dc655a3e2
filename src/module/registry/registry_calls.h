#pragma once
#include "../call/call_body.h"

// Registry string values under a root key named in text, and saving the
// registry into a file.
namespace marvox::registry {

frame::CallBody CeGetRegValue;
frame::CallBody CeSetRegValue;
frame::CallBody CeSaveRegistry;

}  // namespace marvox::registry
