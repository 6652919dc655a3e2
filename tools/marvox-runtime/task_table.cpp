#include "task_table.h"

#include "marvox/wire/constants.h"

namespace marvox::standin {

std::int64_t TaskTable::Handle(std::uint32_t operation, const std::u16string& name) {
  std::int64_t answer = 0;
  if (operation == wire::TASK_OP_START) answer = running_.insert(name).second ? 1 : 0;
  if (operation == wire::TASK_OP_CHECK_RUNNING) answer = running_.contains(name) ? 1 : 0;
  if (operation == wire::TASK_OP_END) answer = running_.erase(name) > 0 ? 1 : 0;
  const auto fixed = fixedAnswers_.find(name);
  return fixed == fixedAnswers_.end() ? answer : fixed->second;
}

}  // namespace marvox::standin
