#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace marvox::standin {

// The stand-in's tasks: names only. Requests answer 1 when they did what
// they ask (or, for a check, when the task runs) and 0 otherwise, unless an
// answer has been fixed for the name.
class TaskTable {
public:
  explicit TaskTable(std::map<std::u16string, std::int64_t> fixedAnswers) : fixedAnswers_(std::move(fixedAnswers)) {}
  void Start(const std::u16string& name) { running_.insert(name); }
  std::int64_t Handle(std::uint32_t operation, const std::u16string& name);

private:
  std::map<std::u16string, std::int64_t> fixedAnswers_;
  std::set<std::u16string> running_;
};

}  // namespace marvox::standin
