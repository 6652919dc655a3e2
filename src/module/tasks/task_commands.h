#pragma once
#include <string>
#include <vector>

#include "call/call_body.h"

// Starting, ending and asking about the runtime's tasks by name.
namespace marvox::tasks {

// Every TAB closes one name, an empty one too; text after the last TAB is
// no name.
std::vector<std::u16string> SplitTaskNames(std::u16string_view text);

// None of the three is refused: each gives 06 first. An answer byte is the
// low 8 bits of the runtime's result for a name (its first 255 units), or 0
// when the task block cannot be opened or the exchange lock is not had in
// time; without a runtime window the end and the check answer 0.

// Takes a field list directory TAB task name, before the first zero unit
// (an odd last byte is dropped, a third field is ignored). With a runtime
// window, gives 06 and the answer byte for a start; without one, launches
// the directory's runtime as ResolveRuntimeExecutable chooses it, with the
// command line "/start:" + name, and gives 06 01 when the process was
// created, 06 00 when not.
call::CallBody CeStartTask;

// Takes one task name, its first 512 bytes up to the first zero unit (a TAB
// is part of the name). Gives 06 and the answer byte for an end.
call::CallBody CeEndTask;

// Takes task names, each closed by a TAB, before the first zero unit; text
// after the last TAB is no name. Gives 06, the number of names modulo 256,
// then the answer bytes of the first 256 names in their order; every name
// is asked about.
call::CallBody CeCheckTasksRunning;

}  // namespace marvox::tasks
