#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "call/call_body.h"

// The channel through which task names reach the runtime: a named block
// that the name is written into, and a message sent to the runtime's window
// whose first parameter says what to do with it.
namespace marvox::tasks {

inline constexpr std::size_t kMaxTaskNameUnits = 255;  // the terminator always fits

// Held from the write of a call's first name until the runtime's answer to
// its last, so that calls running at once, in any process of the device,
// never hand the runtime one caller's name for another caller's request. One
// lock for all the names of a call: taking it is as dear as a request. A
// call waits for it at most kTaskExchangeLockWait and then answers 0 without
// sending anything; the exchange with the runtime itself has no time limit,
// so a call queued behind a slow exchange (a long check, a runtime that is
// slow to answer) may answer 0 too.
inline constexpr std::u16string_view kTaskExchangeLockName = u"MarvoxManageTaskExchange";
inline constexpr std::chrono::milliseconds kTaskExchangeLockWait{10000};

// The block and one view of it, for the length of one remote call; the
// exchange lock from the call's first exchange on.
class TaskChannel {
public:
  // Nothing when the block can be neither created nor opened, or cannot be
  // mapped; what was opened is closed again then.
  static std::optional<TaskChannel> Open(Platform& platform);
  TaskChannel(TaskChannel&& other) noexcept;
  TaskChannel(const TaskChannel&) = delete;
  TaskChannel& operator=(const TaskChannel&) = delete;
  TaskChannel& operator=(TaskChannel&&) = delete;
  // Releases the lock, unmaps the view, then closes the block.
  ~TaskChannel();

  // Writes the name (its first 255 units) and a terminator over the start
  // of the block, leaving the rest as it was, sends the request and gives
  // the low 8 bits of the runtime's result; 0 when nothing was sent, as for
  // every exchange of a channel that could not take the lock.
  std::uint8_t Exchange(platform::WindowHandle window, std::uint32_t operation, std::u16string_view name);

private:
  TaskChannel(Platform& platform, platform::SharedBlockHandle block, platform::SharedView view)
      : platform_(&platform), block_(block), view_(view) {}
  // Takes the exchange lock on the first exchange; whether it is held.
  bool HoldExchangeLock();

  Platform* platform_;  // null once moved from
  platform::SharedBlockHandle block_;
  platform::SharedView view_;
  std::optional<platform::LockHandle> lock_;
  bool lockRefused_ = false;
};

}  // namespace marvox::tasks
