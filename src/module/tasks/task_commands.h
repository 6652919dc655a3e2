#pragma once
#include <string>
#include <vector>

#include "call/call_body.h"

// Starting, ending and asking about the runtime's tasks by name.
namespace marvox::tasks {

// Every TAB closes one name, an empty one too; text after the last TAB is
// no name.
std::vector<std::u16string> SplitTaskNames(std::u16string_view text);

call::CallBody CeStartTask;
call::CallBody CeEndTask;
call::CallBody CeCheckTasksRunning;

}  // namespace marvox::tasks
