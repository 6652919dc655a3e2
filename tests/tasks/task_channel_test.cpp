#include "tasks/task_channel.h"

#include <gtest/gtest.h>

#include "marvox/text/utf16.h"
#include "module_calls.h"
#include "stand_in_runtime.h"

namespace marvox::tasks {
namespace {

using testing::Bytes;
using testing::Module;
using testing::Sent;
using testing::Utf16;
using Messages = std::vector<testing::JournalMessage>;

std::u16string Letters(std::size_t count) {
  std::u16string name;
  for (std::size_t i = 0; i < count; ++i) name += static_cast<char16_t>(u'A' + i % 26);
  return name;
}

class TaskChannelTest : public testing::RuntimeTest {
protected:
  // The block's units as the runtime's own view shows them.
  std::u16string BlockUnits(std::size_t count) {
    auto& shared = platform().sharedMemory;
    const auto block = shared.CreateOrOpen(u"MarvoxManageTaskFileMapping", 512);
    EXPECT_TRUE(block);
    if (!block) return {};
    const auto view = shared.MapView(*block);
    std::u16string units;
    if (view) {
      units = text::FromUtf16Le({view->bytes, 2 * count}, text::OddLastByte::Dropped);
      shared.Unmap(*view);
    }
    shared.Close(*block);
    return units;
  }
};

TEST_F(TaskChannelTest, AName255UnitsLongFillsTheBlock) {
  const auto runtime = StartRuntime();
  const auto name = Letters(255);
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(name + u"\t")), (Bytes{6, 1, 0}));
  EXPECT_EQ(runtime.SettledMessages(), (Messages{Sent(1037, 1, name)}));
  EXPECT_EQ(BlockUnits(256), name + u'\0');
}

TEST_F(TaskChannelTest, ALongerNameReachesTheRuntimeAsItsFirst255Units) {
  const auto runtime = StartRuntime();
  const auto name = Letters(300);
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(name + u"\t")), (Bytes{6, 1, 0}));
  EXPECT_EQ(Module().Call("CeStartTask", Utf16(u"\\Panel\\\t" + name)), (Bytes{6, 1}));
  EXPECT_EQ(runtime.SettledMessages(), (Messages{Sent(1037, 1, name.substr(0, 255)), Sent(1037, 0, name.substr(0, 255))}));
}

TEST_F(TaskChannelTest, AnEmptyNameIsSentToo) {
  const auto runtime = StartRuntime();
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"\t")), (Bytes{6, 1, 0}));
  EXPECT_EQ(runtime.SettledMessages(), (Messages{Sent(1037, 1, u"")}));
}

TEST_F(TaskChannelTest, AShorterNameLeavesTheLongerOnesTailBehindItsTerminator) {
  const auto runtime = StartRuntime();
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"ABCDEFGHIJ\tXYZ\t")), (Bytes{6, 2, 0, 0}));
  EXPECT_EQ(runtime.SettledMessages(), (Messages{Sent(1037, 1, u"ABCDEFGHIJ"), Sent(1037, 1, u"XYZ")}));
  EXPECT_EQ(BlockUnits(11), std::u16string(u"XYZ\0EFGHIJ\0", 11));
}

TEST_F(TaskChannelTest, TheAnswerByteIsTheLow8BitsOfTheResult) {
  const auto runtime = StartRuntime({.answers = {{u"A", 257}, {u"B", 128}, {u"C", -1}, {u"D", 0}, {u"E", 4096 + 7}}});
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"A\tB\tC\tD\tE\t")), (Bytes{6, 5, 1, 128, 255, 0, 7}));
  EXPECT_EQ(Module().Call("CeStartTask", Utf16(u"\\Panel\\\tC")), (Bytes{6, 255}));
  EXPECT_EQ(Module().Call("CeEndTask", Utf16(u"A")), (Bytes{6, 1}));
  EXPECT_EQ(runtime.SettledMessages().size(), 7u);
}

}  // namespace
}  // namespace marvox::tasks
