// Task requests of several processes at once, against one runtime.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>

#include "marvox/host_platform/host_modules.h"
#include "module_calls.h"
#include "stand_in_runtime.h"
#include "marvox/text/utf16.h"
#include "tasks/task_channel.h"

namespace marvox::tasks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::Module;
using testing::Utf16;

fs::path Helper() {
  return platform::ThisProgramFolder() / (testing::OnSimulatedDevice() ? "marvox-task-helper" : "marvox-task-helper.exe");
}

// Different for neighbouring names and for each caller's names, so that a
// caller who got another's answer sees it.
std::int64_t AnswerFor(int caller, int task) { return 1 + (caller * 37 + task * 11) % 250; }

class TaskConcurrencyTest : public testing::RuntimeTest {};

TEST_F(TaskConcurrencyTest, EveryCallerGetsTheAnswersForItsOwnNames) {
  constexpr int kCallers = 8, kTasks = 200;
  std::map<std::u16string, std::int64_t> answers;
  for (int caller = 0; caller < kCallers; ++caller) {
    for (int task = 0; task < kTasks; ++task) {
      answers[text::FromAscii("Caller" + std::to_string(caller) + "-" + std::to_string(task))] = AnswerFor(caller, task);
    }
  }
  const auto runtime = StartRuntime({.answers = answers});
  std::vector<std::unique_ptr<platform::HostProcess>> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    const auto output = HostPath(ScratchPath(text::FromAscii("caller" + std::to_string(caller) + ".txt")));
    const std::vector<std::string> arguments{"exchanges", "Caller" + std::to_string(caller), std::to_string(kTasks),
                                             output.string()};
    callers.push_back(platform::HostProcess::Start(Helper(), arguments));
    ASSERT_TRUE(callers.back());
  }
  for (int caller = 0; caller < kCallers; ++caller) {
    ASSERT_EQ(callers[caller]->WaitForExit(240s), 0) << "caller " << caller;
    std::ifstream in(HostPath(ScratchPath(text::FromAscii("caller" + std::to_string(caller) + ".txt"))));
    int task = 0;
    for (std::string name; in >> name; ++task) {
      int answer = -1;
      in >> answer;
      EXPECT_EQ(name, "Caller" + std::to_string(caller) + "-" + std::to_string(task));
      EXPECT_EQ(answer, AnswerFor(caller, task)) << name;
    }
    EXPECT_EQ(task, kTasks) << "caller " << caller;
  }
  // The runtime read every name exactly once.
  std::multiset<std::u16string> read;
  for (const auto& message : runtime.SettledMessages()) read.insert(message.taskName.value_or(u"(none)"));
  std::multiset<std::u16string> sent;
  for (const auto& [name, answer] : answers) sent.insert(name);
  EXPECT_TRUE(read == sent);
}

// The lock of a holder that was killed is taken over: later requests are
// not blocked.
TEST_F(TaskConcurrencyTest, ALockLeftByAKilledProcessDoesNotBlock) {
  const auto marker = HostPath(ScratchPath(u"held.txt"));
  auto holder = platform::HostProcess::Start(Helper(), std::vector<std::string>{"hold-lock", marker.string()});
  ASSERT_TRUE(holder);
  ASSERT_TRUE(testing::Eventually([&] { return fs::exists(marker); }));
  EXPECT_FALSE(platform().locks.Acquire(kTaskExchangeLockName, 50ms)) << "the helper holds the lock";
  holder->Kill();
  const auto lock = platform().locks.Acquire(kTaskExchangeLockName, 10s);
  ASSERT_TRUE(lock);
  platform().locks.Release(*lock);
  const auto runtime = StartRuntime({.answers = {{u"Pump", 42}}});
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"Pump\t")), (Bytes{6, 1, 42}));
}

// A holder that never lets go (a caller stopped mid-exchange) holds up the
// others' task calls only for the bounded wait: then they answer 0 and send
// nothing, the names of a call all at once.
TEST_F(TaskConcurrencyTest, AFrozenHolderMakesOtherCallsAnswerZeroAfterTheWait) {
  const auto runtime = StartRuntime({.answers = {{u"Pump", 42}, {u"Valve", 43}}});
  const auto marker = HostPath(ScratchPath(u"held.txt"));
  auto holder = platform::HostProcess::Start(Helper(), std::vector<std::string>{"hold-lock", marker.string()});
  ASSERT_TRUE(holder);
  ASSERT_TRUE(testing::Eventually([&] { return fs::exists(marker); }));
  auto check = std::async(std::launch::async, [] { return Module().Call("CeCheckTasksRunning", Utf16(u"Pump\tValve\t")); });
  // Well past the wait; a call still waiting then would wait for ever.
  if (check.wait_for(kTaskExchangeLockWait + 50s) != std::future_status::ready) {
    holder->Kill();
    ADD_FAILURE() << "the call was still waiting for the exchange lock";
  }
  EXPECT_EQ(check.get(), (Bytes{6, 2, 0, 0}));
  EXPECT_EQ(runtime.SettledMessages(), std::vector<testing::JournalMessage>{});
}

}  // namespace
}  // namespace marvox::tasks
