#include "tasks/task_commands.h"

#include <gtest/gtest.h>

#include "call_body.h"
#include "forwarding.h"
#include "module_calls.h"
#include "stand_in_runtime.h"
#include "marvox/text/utf16.h"
#include "tasks/task_channel.h"
#if MARVOX_SIMULATED_DEVICE
#include "marvox/sim/device.h"
#endif

namespace marvox::tasks {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Fields;
using testing::Module;
using testing::Sent;
using testing::Utf16;
using Messages = std::vector<testing::JournalMessage>;

constexpr std::u16string_view kRuntime = u"\\Windows\\Marvox.EXE";

class TaskCommandsTest : public testing::RuntimeTest {};

TEST_F(TaskCommandsTest, TasksStartRunAndEndInTheRuntime) {
  const auto runtime = StartRuntime();
  EXPECT_EQ(Module().Call("CeStartTask", Fields({u"\\Panel\\", u"Pump"})), (Bytes{6, 1}));
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"Pump\tValve\t")), (Bytes{6, 2, 1, 0}));
  EXPECT_EQ(Module().Call("CeEndTask", Utf16(u"Pump")), (Bytes{6, 1}));
  EXPECT_EQ(Module().Call("CeEndTask", Utf16(u"Pump")), (Bytes{6, 0}));
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"Pump\t")), (Bytes{6, 1, 0}));
  EXPECT_EQ(runtime.SettledMessages(), (Messages{Sent(1037, 0, u"Pump"), Sent(1037, 1, u"Pump"), Sent(1037, 1, u"Valve"),
                                                 Sent(1037, 2, u"Pump"), Sent(1037, 2, u"Pump"), Sent(1037, 1, u"Pump")}));
}

struct RequestCase {
  const char* name;
  const char* call;
  Bytes request;
  Bytes reply;
  Messages sent;
};

class TaskRequestTest : public testing::RuntimeTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(TaskRequestTest, HandsTheNamesOver) {
  const auto runtime = StartRuntime({.answers = {{u"A", 3}, {u"B", 4}}});
  EXPECT_EQ(Module().Call(GetParam().call, GetParam().request), GetParam().reply);
  EXPECT_EQ(runtime.SettledMessages(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TaskRequestTest,
    ::testing::ValuesIn(std::vector<RequestCase>{
        {"StartWithoutTabHasAnEmptyName", "CeStartTask", Utf16(u"\\Panel\\"), {6, 1}, {Sent(1037, 0, u"")}},
        {"StartIgnoresAThirdField", "CeStartTask", Fields({u"\\Panel\\", u"A", u"B"}), {6, 3}, {Sent(1037, 0, u"A")}},
        {"StartStopsAtTheFirstZeroUnit", "CeStartTask", Concat(Fields({u"\\Panel\\", u"A"}), Utf16(std::u16string(u"\0B", 2))),
         {6, 3}, {Sent(1037, 0, u"A")}},
        {"StartIgnoresAnOddLastByte", "CeStartTask", Concat(Fields({u"", u"A"}), Bytes{'B'}), {6, 3}, {Sent(1037, 0, u"A")}},
        {"EndTakesATabAsPartOfTheName", "CeEndTask", Utf16(u"A\tB"), {6, 0}, {Sent(1037, 2, u"A\tB")}},
        {"EndReadsAtMost512Bytes", "CeEndTask", Utf16(std::u16string(300, u'x')), {6, 0},
         {Sent(1037, 2, std::u16string(255, u'x'))}},
        {"CheckAsksInListOrder", "CeCheckTasksRunning", Utf16(u"A\tB\t"), {6, 2, 3, 4},
         {Sent(1037, 1, u"A"), Sent(1037, 1, u"B")}},
        {"CheckDropsTextAfterTheLastTab", "CeCheckTasksRunning", Utf16(u"A\tB"), {6, 1, 3}, {Sent(1037, 1, u"A")}},
        {"CheckOfNothingAsksNothing", "CeCheckTasksRunning", Bytes{}, {6, 0}, {}},
        {"CheckOfTwoTabsAsksTwoEmptyNames", "CeCheckTasksRunning", Utf16(u"\t\t"), {6, 2, 0, 0},
         {Sent(1037, 1, u""), Sent(1037, 1, u"")}},
        {"CheckStopsAtTheFirstZeroUnit", "CeCheckTasksRunning", Utf16(std::u16string(u"A\t\0B\t", 5)), {6, 1, 3},
         {Sent(1037, 1, u"A")}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskCommandsTest, ManyNamesAreAllAskedAbout) {
  const auto runtime = StartRuntime({.answers = {{u"T0", 9}, {u"T299", 8}}});
  std::size_t before = 0;
  for (const std::size_t count : {256u, 300u}) {
    std::u16string request;
    Messages expected;
    for (std::size_t i = 0; i < count; ++i) {
      const auto name = u"T" + text::FromAscii(std::to_string(i));
      request += name + u"\t";
      expected.push_back(Sent(1037, 1, name));
    }
    const auto reply = Module().Call("CeCheckTasksRunning", Utf16(request));
    ASSERT_EQ(reply.size(), 258u) << count;
    EXPECT_EQ(reply[1], count % 256);
    EXPECT_EQ(reply[2], 9);
    EXPECT_EQ(std::count(reply.begin() + 3, reply.end(), 0), 255);
    const auto received = runtime.SettledMessages();
    EXPECT_EQ(Messages(received.begin() + static_cast<std::ptrdiff_t>(before), received.end()), expected);
    before = received.size();
  }
}

TEST_F(TaskCommandsTest, WithoutARuntimeNoBlockIsMadeAndTheAnswersAreZero) {
  struct CountedOpens final : testing::ForwardingSharedMemory {
    using ForwardingSharedMemory::ForwardingSharedMemory;
    std::optional<platform::SharedBlockHandle> CreateOrOpen(std::u16string_view name, std::uint32_t size) override {
      ++opens;
      return ForwardingSharedMemory::CreateOrOpen(name, size);
    }
    int opens = 0;
  } shared(platform().sharedMemory);
  auto counted = testing::With(platform(), shared);
  EXPECT_EQ(testing::CallBody(counted, CeCheckTasksRunning, Utf16(u"A\tB\tC\t")), (Bytes{6, 3, 0, 0, 0}));
  EXPECT_EQ(testing::CallBody(counted, CeEndTask, Utf16(u"A")), (Bytes{6, 0}));
  EXPECT_EQ(shared.opens, 0);
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"A\tB\tC\t")), (Bytes{6, 3, 0, 0, 0}));
  EXPECT_EQ(Module().Call("CeEndTask", Utf16(u"A")), (Bytes{6, 0}));
#if MARVOX_SIMULATED_DEVICE
  EXPECT_FALSE(sim::SharedBlockExists(u"MarvoxManageTaskFileMapping"));
#endif
}

TEST_F(TaskCommandsTest, StartWithoutARuntimeLaunchesItWithTheTask) {
  InstallRuntime(kRuntime);
  EXPECT_EQ(Module().Call("CeStartTask", Fields({ScratchPath(u"Empty\\"), u"Pump"})), (Bytes{6, 1}));
  const auto journal = InstalledJournal(kRuntime);
  ASSERT_TRUE(journal.WaitForWindow());
  EXPECT_EQ(journal.Read().commandLine, u"/start:Pump");
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"Pump\tValve\t")), (Bytes{6, 2, 1, 0}));
  EXPECT_EQ(Module().Call("CeStartTask", Fields({ScratchPath(u"Empty\\"), u"Pump"})), (Bytes{6, 0}));
}

TEST_F(TaskCommandsTest, StartWithoutARuntimeUsesTheDirectorysRuntime) {
  const auto panel = ScratchPath(u"Panel\\");
  InstallRuntime(panel + u"BIN\\Marvox.EXE");
  const auto name = std::u16string(300, u'n') + u" \"x\"";
  EXPECT_EQ(Module().Call("CeStartTask", Fields({panel, name})), (Bytes{6, 1}));
  const auto journal = InstalledJournal(panel + u"BIN\\Marvox.EXE");
  ASSERT_TRUE(journal.WaitForWindow());
  EXPECT_EQ(journal.Read().commandLine, u"/start:" + name);  // the whole name, uncut
}

TEST_F(TaskCommandsTest, StartWithoutANameLaunchesWithTheBareStartCommand) {
  InstallRuntime(kRuntime);
  EXPECT_EQ(Module().Call("CeStartTask", Utf16(ScratchPath(u"Empty\\"))), (Bytes{6, 1}));
  const auto journal = InstalledJournal(kRuntime);
  ASSERT_TRUE(journal.WaitForWindow());
  EXPECT_EQ(journal.Read().commandLine, u"/start:");
}

TEST_F(TaskCommandsTest, StartWithoutAnyRuntimeToLaunchAnswersZero) {
  EXPECT_EQ(Module().Call("CeStartTask", Fields({ScratchPath(u"Empty\\"), u"Pump"})), (Bytes{6, 0}));
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 0}));
}

TEST(SplitTaskNamesTest, EveryTabClosesAName) {
  EXPECT_EQ(SplitTaskNames(u"A\tB\t"), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(SplitTaskNames(u"A\t\tB"), (std::vector<std::u16string>{u"A", u""}));
  EXPECT_EQ(SplitTaskNames(u"no tab"), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace marvox::tasks
