#include "dashboard/command_runner.h"

namespace marvox::client {

CommandRunner::~CommandRunner() {
  for (auto& command : running_) command.thread.join();
}

bool CommandRunner::Run(const InventoryDevice& device, Plan plan,
                        std::function<void(const Plan&, const AuditedAnswer&)> done) {
  const std::lock_guard lock(mutex_);
  for (auto command = running_.begin(); command != running_.end();) {
    if (!command->finished) {
      ++command;
      continue;
    }
    command->thread.join();
    command = running_.erase(command);
  }
  if (running_.size() >= kMaxCommandsAtOnce) return false;
  auto& command = running_.emplace_back();
  command.thread = std::thread([this, &device, &command, plan = std::move(plan), done = std::move(done)] {
    done(plan, AskAudited(audit_, "dashboard", device, plan, timeout_));
    const std::lock_guard finishing(mutex_);
    command.finished = true;
  });
  return true;
}

}  // namespace marvox::client
