#pragma once
#include <string_view>

// Windows only: a line (UTF-8) for a debugger or a viewer of debug output, as
// a DLL without a window or console of its own tells why something failed.
namespace marvox::desktop {

void WriteDebuggerLine(std::string_view line);

}  // namespace marvox::desktop
