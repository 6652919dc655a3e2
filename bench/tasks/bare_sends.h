#pragma once
#include <memory>
#include <string>
#include <vector>

// The baseline of the task benchmarks: each name written into the task
// mapping and the check sent to the runtime's window, with the block and
// the window found once and nothing else around it. On Windows the system's
// own functions; on the simulated device its window manager and shared
// memory, which are that device's system.
namespace marvox::bench {

class BareTaskSends {
public:
  // Finds the window of the runtime's class and maps the task block.
  BareTaskSends();
  ~BareTaskSends();
  BareTaskSends(const BareTaskSends&) = delete;
  BareTaskSends& operator=(const BareTaskSends&) = delete;

  // One check of each name, in turn.
  void CheckEach(const std::vector<std::u16string>& names);

private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace marvox::bench
