#pragma once
#include <string_view>

#include "call/call_body.h"

// Self-registration of COM server files that are already on the device.
namespace marvox::system {

// Loads the file as a library, runs its "DllRegisterServer" and unloads it
// again; true only when that function exists and answers exactly 0.
bool RegisterServerFile(Platform& platform, std::u16string_view path);

// Takes a single path (its first 522 bytes, up to the first zero unit).
// Gives 06 31 ('1') when it names an existing file that is not a folder,
// longer than four characters and ending in ".DLL", ".EXE" or ".OCX" in any
// letter case, and RegisterServerFile succeeds on it; 06 00 (a zero byte,
// not '0') otherwise.
call::CallBody CeRegisterCOM;

}  // namespace marvox::system
