// Faults that the real platform cannot be made to show, through the
// forwarding platform; everything else stays real, the runtime too.
#include <gtest/gtest.h>

#include "call_body.h"
#include "forwarding.h"
#include "module_calls.h"
#include "stand_in_runtime.h"
#include "tasks/task_channel.h"
#include "tasks/task_commands.h"

namespace marvox::tasks {
namespace {

using testing::Bytes;
using testing::CallBody;
using testing::Fields;
using testing::Utf16;

struct FaultySharedMemory final : testing::ForwardingSharedMemory {
  using ForwardingSharedMemory::ForwardingSharedMemory;
  std::optional<platform::SharedBlockHandle> CreateOrOpen(std::u16string_view name, std::uint32_t size) override {
    ++opens;
    if (failCreate) return std::nullopt;
    return ForwardingSharedMemory::CreateOrOpen(name, size);
  }
  std::optional<platform::SharedView> MapView(platform::SharedBlockHandle block) override {
    ++maps;
    if (failMap) return std::nullopt;
    return ForwardingSharedMemory::MapView(block);
  }
  void Unmap(const platform::SharedView& view) override {
    ++unmaps;
    ForwardingSharedMemory::Unmap(view);
  }
  void Close(platform::SharedBlockHandle block) override {
    ++closes;
    ForwardingSharedMemory::Close(block);
  }
  bool failCreate = false, failMap = false;
  int opens = 0, maps = 0, unmaps = 0, closes = 0;
};

struct Call {
  const char* name;
  call::CallBody* body;
  Bytes request;
  Bytes replyWhenNothingIsSent;
};

const std::vector<Call> kCalls = {
    {"CeStartTask", CeStartTask, Fields({u"\\Panel\\", u"A"}), {6, 0}},
    {"CeEndTask", CeEndTask, Utf16(u"A"), {6, 0}},
    {"CeCheckTasksRunning", CeCheckTasksRunning, Utf16(u"A\tB\tC\t"), {6, 3, 0, 0, 0}},
};

class TaskFaultTest : public testing::RuntimeTest {
protected:
  FaultySharedMemory shared_{platform().sharedMemory};
};

TEST_F(TaskFaultTest, ABlockThatCannotBeMadeSendsNothing) {
  const auto runtime = StartRuntime({.answers = {{u"A", 5}, {u"B", 5}, {u"C", 5}}});
  shared_.failCreate = true;
  auto faulty = testing::With(platform(), shared_);
  for (const auto& call : kCalls) EXPECT_EQ(CallBody(faulty, *call.body, call.request), call.replyWhenNothingIsSent) << call.name;
  EXPECT_EQ(shared_.opens, 3);
  EXPECT_EQ(shared_.maps + shared_.unmaps + shared_.closes, 0);
  EXPECT_EQ(runtime.SettledMessages(), std::vector<testing::JournalMessage>{});
}

TEST_F(TaskFaultTest, AViewThatCannotBeMappedClosesTheBlockAndSendsNothing) {
  const auto runtime = StartRuntime({.answers = {{u"A", 5}, {u"B", 5}, {u"C", 5}}});
  shared_.failMap = true;
  auto faulty = testing::With(platform(), shared_);
  for (const auto& call : kCalls) EXPECT_EQ(CallBody(faulty, *call.body, call.request), call.replyWhenNothingIsSent) << call.name;
  EXPECT_EQ(shared_.maps, 3);
  EXPECT_EQ(shared_.closes, 3);
  EXPECT_EQ(shared_.unmaps, 0);
  EXPECT_EQ(runtime.SettledMessages(), std::vector<testing::JournalMessage>{});
}

// One channel per call, however many names; all of it is given back.
TEST_F(TaskFaultTest, EachCallOpensTheChannelOnceAndClosesIt) {
  StartRuntime({.answers = {{u"A", 5}, {u"B", 6}, {u"C", 7}}});
  auto counted = testing::With(platform(), shared_);
  EXPECT_EQ(CallBody(counted, CeCheckTasksRunning, Utf16(u"A\tB\tC\t")), (Bytes{6, 3, 5, 6, 7}));
  EXPECT_EQ(CallBody(counted, CeStartTask, Fields({u"", u"A"})), (Bytes{6, 5}));
  EXPECT_EQ(CallBody(counted, CeEndTask, Utf16(u"B")), (Bytes{6, 6}));
  EXPECT_EQ(shared_.opens, 3);
  EXPECT_EQ(shared_.maps, 3);
  EXPECT_EQ(shared_.unmaps, 3);
  EXPECT_EQ(shared_.closes, 3);
}

// Without the lock, an exchange could read another caller's name: the
// request is not made.
TEST_F(TaskFaultTest, WithoutTheExchangeLockNothingIsSent) {
  const auto runtime = StartRuntime({.answers = {{u"A", 5}, {u"B", 5}, {u"C", 5}}});
  struct RefusingLocks final : testing::ForwardingNamedLocks {
    using ForwardingNamedLocks::ForwardingNamedLocks;
    std::optional<platform::LockHandle> Acquire(std::u16string_view name,
                                                std::optional<std::chrono::milliseconds> timeout) override {
      asked.emplace_back(name);
      EXPECT_EQ(timeout, kTaskExchangeLockWait);
      return std::nullopt;
    }
    std::vector<std::u16string> asked;
  } locks(platform().locks);
  auto refusing = testing::With(platform(), locks);
  for (const auto& call : kCalls) EXPECT_EQ(CallBody(refusing, *call.body, call.request), call.replyWhenNothingIsSent) << call.name;
  // Once per call: the names after a refusal are not asked for again.
  EXPECT_EQ(locks.asked, std::vector<std::u16string>(3, std::u16string(kTaskExchangeLockName)));
  EXPECT_EQ(runtime.SettledMessages(), std::vector<testing::JournalMessage>{});
}

// One lock for all the names of a call, held until the last answer is in.
TEST_F(TaskFaultTest, ACallHoldsTheExchangeLockFromItsFirstNameToItsLastAnswer) {
  StartRuntime({.answers = {{u"A", 5}, {u"B", 6}, {u"C", 7}}});
  struct CountedLocks final : testing::ForwardingNamedLocks {
    using ForwardingNamedLocks::ForwardingNamedLocks;
    std::optional<platform::LockHandle> Acquire(std::u16string_view name,
                                                std::optional<std::chrono::milliseconds> timeout) override {
      ++taken;
      return ForwardingNamedLocks::Acquire(name, timeout);
    }
    void Release(platform::LockHandle lock) override {
      ++released;
      ForwardingNamedLocks::Release(lock);
    }
    int taken = 0, released = 0;
  } locks(platform().locks);
  struct WatchedSends final : testing::ForwardingWindowManager {
    WatchedSends(platform::WindowManager& target, const CountedLocks& locks)
        : ForwardingWindowManager(target), locks_(locks) {}
    std::int64_t Send(platform::WindowHandle window, const platform::WindowMessage& message) override {
      heldAtEachSend.push_back(locks_.taken - locks_.released);
      return ForwardingWindowManager::Send(window, message);
    }
    std::vector<int> heldAtEachSend;
    const CountedLocks& locks_;
  } windows(platform().windows, locks);
  auto watched = testing::With(testing::With(platform(), locks), windows);
  EXPECT_EQ(CallBody(watched, CeCheckTasksRunning, Utf16(u"A\tB\tC\t")), (Bytes{6, 3, 5, 6, 7}));
  EXPECT_EQ(locks.taken, 1);
  EXPECT_EQ(locks.released, 1);
  EXPECT_EQ(windows.heldAtEachSend, (std::vector<int>{1, 1, 1}));
  // Nothing to ask about: the lock is not taken.
  EXPECT_EQ(CallBody(watched, CeCheckTasksRunning, {}), (Bytes{6, 0}));
  EXPECT_EQ(locks.taken, 1);
}

// The view's extent is what the platform says; a block smaller than ours
// gets only what fits, terminator included.
TEST_F(TaskFaultTest, ASmallerBlockIsWrittenOnlyAsFarAsItReaches) {
  const auto runtime = StartRuntime();
  struct SmallViews final : testing::ForwardingSharedMemory {
    using ForwardingSharedMemory::ForwardingSharedMemory;
    std::optional<platform::SharedView> MapView(platform::SharedBlockHandle block) override {
      auto view = ForwardingSharedMemory::MapView(block);
      if (view) view->size = 8;
      return view;
    }
    void Unmap(const platform::SharedView& view) override { ForwardingSharedMemory::Unmap({view.bytes, 512}); }
  } shared(platform().sharedMemory);
  auto small = testing::With(platform(), shared);
  EXPECT_EQ(CallBody(small, CeEndTask, Utf16(u"ABCDEFGH")), (Bytes{6, 0}));
  // Three units and the terminator fit into 8 bytes.
  EXPECT_EQ(runtime.SettledMessages(), (std::vector<testing::JournalMessage>{testing::Sent(1037, 2, u"ABC")}));
}

}  // namespace
}  // namespace marvox::tasks
