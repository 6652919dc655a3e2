#pragma once
#include <string_view>

#include "call/call_body.h"

// Self-registration of COM server files that are already on the device.
namespace marvox::system {

// Loads the file as a library, runs its "DllRegisterServer" and unloads it
// again; true only when that function exists and answers exactly 0.
bool RegisterServerFile(Platform& platform, std::u16string_view path);

call::CallBody CeRegisterCOM;

}  // namespace marvox::system
