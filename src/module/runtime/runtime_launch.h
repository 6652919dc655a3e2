#pragma once
#include <optional>
#include <string>

#include "call/call_body.h"

// Starting the runtime's executable.
namespace marvox::runtime {

// directory + "BIN\Marvox.EXE" when that names an existing file (nothing is
// inserted between the two), else "\Windows\Marvox.EXE", untested.
std::u16string ResolveRuntimeExecutable(Platform& platform, std::u16string_view directory);

// Starts the executable with the command line, or with none; true when the
// process was created. The process is not waited for: its handles are
// closed at once.
bool LaunchRuntime(Platform& platform, std::u16string_view executable,
                   const std::optional<std::u16string>& commandLine);

call::CallBody CeStartRuntime;

}  // namespace marvox::runtime
