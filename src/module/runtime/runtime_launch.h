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

// Takes a single path (its first 522 bytes, up to the first zero unit): an
// executable when it ends in ".EXE" in any letter case, launched as sent;
// otherwise a directory, sent with its closing "\", whose executable
// ResolveRuntimeExecutable chooses. Gives 06 when the process was created;
// 15 0D (REPLY_NAK, NAK_ALREADY_RUNNING) while a runtime window exists,
// nothing tested or launched; 15 0B (REPLY_NAK, NAK_LAUNCH_FAILED) when the
// process could not be created.
call::CallBody CeStartRuntime;

}  // namespace marvox::runtime
