#include "task_channel.h"

#include <algorithm>
#include <utility>

#include "marvox/wire/constants.h"
#include "marvox/text/little_endian.h"

namespace marvox::tasks {

std::optional<TaskChannel> TaskChannel::Open(Platform& platform) {
  const auto block = platform.sharedMemory.CreateOrOpen(wire::kTaskMappingName, wire::kTaskMappingBytes);
  if (!block) return std::nullopt;
  const auto view = platform.sharedMemory.MapView(*block);
  if (!view) {
    platform.sharedMemory.Close(*block);
    return std::nullopt;
  }
  return TaskChannel(platform, *block, *view);
}

TaskChannel::TaskChannel(TaskChannel&& other) noexcept
    : platform_(std::exchange(other.platform_, nullptr)), block_(other.block_), view_(other.view_),
      lock_(std::exchange(other.lock_, std::nullopt)), lockRefused_(other.lockRefused_) {}

TaskChannel::~TaskChannel() {
  if (!platform_) return;
  if (lock_) platform_->locks.Release(*lock_);
  platform_->sharedMemory.Unmap(view_);
  platform_->sharedMemory.Close(block_);
}

// Without the lock another caller's name could be read for this request:
// better no request than one for the wrong task. The wait is bounded, so
// that a holder that never lets go (a caller stopped mid-exchange) cannot
// stop every task call of the device.
bool TaskChannel::HoldExchangeLock() {
  if (!lock_ && !lockRefused_) {
    lock_ = platform_->locks.Acquire(kTaskExchangeLockName, kTaskExchangeLockWait);
    lockRefused_ = !lock_;
  }
  return lock_.has_value();
}

std::uint8_t TaskChannel::Exchange(platform::WindowHandle window, std::uint32_t operation, std::u16string_view name) {
  // A block that someone else made smaller than ours is written only as
  // far as it reaches; one without room for a terminator carries nothing.
  const std::size_t roomInUnits = std::min<std::size_t>(view_.size, wire::kTaskMappingBytes) / 2;
  if (roomInUnits == 0 || !HoldExchangeLock()) return 0;
  const std::size_t units = std::min({name.size(), kMaxTaskNameUnits, roomInUnits - 1});
  for (std::size_t i = 0; i <= units; ++i) {
    text::WriteLe16(view_.bytes + 2 * i, i < units ? name[i] : u'\0');
  }
  const std::int64_t result = platform_->windows.Send(window, {wire::MSG_MANAGE_TASK, operation, 0});
  return static_cast<std::uint8_t>(result & 0xFF);
}

}  // namespace marvox::tasks
