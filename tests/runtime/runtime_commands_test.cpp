#include "runtime/runtime_commands.h"

#include <gtest/gtest.h>

#include "call_body.h"
#include "forwarding.h"
#include "module_calls.h"
#include "stand_in_runtime.h"

namespace marvox::runtime {
namespace {

using testing::Bytes;
using testing::CallBody;
using testing::Concat;
using testing::Fields;
using testing::Module;
using testing::Posted;
using testing::Utf16;
using Messages = std::vector<testing::JournalMessage>;

class RuntimeCommandsTest : public testing::RuntimeTest {};

TEST_F(RuntimeCommandsTest, WithoutARuntimeNothingIsFoundAndNothingPosted) {
  struct CountedPosts final : testing::ForwardingWindowManager {
    using ForwardingWindowManager::ForwardingWindowManager;
    bool Post(platform::WindowHandle window, const platform::WindowMessage& message) override {
      ++posts;
      return ForwardingWindowManager::Post(window, message);
    }
    int posts = 0;
  } windows(platform().windows);
  auto counted = testing::With(platform(), windows);
  EXPECT_EQ(CallBody(counted, CeGetRemStatus, {}, false), (Bytes{6, 0}));
  EXPECT_EQ(CallBody(counted, CeStopRuntime, {}, false), (Bytes{6}));
  EXPECT_EQ(CallBody(counted, CeReloadScreen, {}, false), (Bytes{6}));
  EXPECT_EQ(CallBody(counted, CePostMessage, Fields({u"1363", u"2", u"0"})), (Bytes{21, 14}));
  EXPECT_EQ(windows.posts, 0);
}

TEST_F(RuntimeCommandsTest, PostMessageWithoutARuntimeRefusesWhateverTheRequest) {
  for (const auto& request : {Bytes{}, Fields({u"16"}), Bytes{0xFF}, Bytes(600, 0x41)}) {
    EXPECT_EQ(Module().Call("CePostMessage", request), (Bytes{21, 14}));
  }
}

// The calls that take no request neither read nor release the block they
// are handed (Module().Call checks the block), with and without a runtime.
TEST_F(RuntimeCommandsTest, CallsWithoutRequestIgnoreWhateverTheyAreHanded) {
  const Bytes junk(600, 0xA5);
  EXPECT_EQ(Module().Call("CeGetRemStatus", junk), (Bytes{6, 0}));
  EXPECT_EQ(Module().Call("CeReloadScreen", junk), (Bytes{6}));
  EXPECT_EQ(Module().Call("CeStopRuntime", Bytes{1}), (Bytes{6}));
  const auto runtime = StartRuntime();
  EXPECT_EQ(Module().Call("CeGetRemStatus", Bytes{1}), (Bytes{6, 1}));
  EXPECT_EQ(Module().Call("CeReloadScreen", Bytes{1}), (Bytes{6}));
  EXPECT_EQ(Module().Call("CeStopRuntime", junk), (Bytes{6}));
  ASSERT_TRUE(runtime.WaitForEnd());
  EXPECT_EQ(runtime.Read().messages, (Messages{Posted(1363, 2, 0), Posted(1418), Posted(16)}));
}

TEST_F(RuntimeCommandsTest, StatusTellsWhetherTheRuntimeRuns) {
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 0}));
  StartRuntime();
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 1}));
}

TEST_F(RuntimeCommandsTest, StopPostsStopThenCloseAndTheRuntimeEnds) {
  const auto runtime = StartRuntime();
  EXPECT_EQ(Module().Call("CeStopRuntime"), (Bytes{6}));
  ASSERT_TRUE(runtime.WaitForEnd());
  EXPECT_EQ(runtime.Read().messages, (Messages{Posted(1418), Posted(16)}));
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 0}));
}

TEST_F(RuntimeCommandsTest, ReloadPostsTheReloadMessage) {
  const auto runtime = StartRuntime();
  EXPECT_EQ(Module().Call("CeReloadScreen"), (Bytes{6}));
  EXPECT_EQ(Module().Call("CePostMessage", Fields({u"1363", u"2", u"0"})), (Bytes{6, 0}));
  EXPECT_EQ(runtime.SettledMessages(), (Messages{Posted(1363, 2, 0), Posted(1363, 2, 0)}));
}

// With only the older class present, every call finds it once the first
// lookup has failed.
TEST_F(RuntimeCommandsTest, OlderClassAloneIsFound) {
  const auto runtime = StartRuntime({.className = u"MarvoxClass"});
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 1}));
  EXPECT_EQ(Module().Call("CeReloadScreen"), (Bytes{6}));
  EXPECT_EQ(Module().Call("CePostMessage", Fields({u"1500", u"1", u"2"})), (Bytes{6, 0}));
  EXPECT_EQ(runtime.SettledMessages(), (Messages{Posted(1363, 2, 0), Posted(1500, 1, 2)}));
  EXPECT_EQ(Module().Call("CeStopRuntime"), (Bytes{6}));
  ASSERT_TRUE(runtime.WaitForEnd());
  const auto messages = runtime.Read().messages;
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(Messages(messages.end() - 2, messages.end()), (Messages{Posted(1418), Posted(16)}));
}

TEST_F(RuntimeCommandsTest, WithBothClassesTheNewerIsAddressed) {
  const auto older = StartRuntime({.className = u"MarvoxClass"});
  const auto newer = StartRuntime({.className = u"WCE_MarvoxClass"});
  EXPECT_EQ(Module().Call("CeReloadScreen"), (Bytes{6}));
  EXPECT_EQ(Module().Call("CePostMessage", Fields({u"1500"})), (Bytes{6, 0}));
  EXPECT_EQ(Module().Call("CeStopRuntime"), (Bytes{6}));
  ASSERT_TRUE(newer.WaitForEnd());
  EXPECT_EQ(newer.Read().messages, (Messages{Posted(1363, 2, 0), Posted(1500), Posted(1418), Posted(16)}));
  EXPECT_EQ(older.SettledMessages(), Messages{});
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 1}));
}

// The message number is handed to the platform as its 32-bit pattern too,
// whatever the platform then makes of it (the desktop's refuses to post
// system messages that carry pointers, and numbers above 0xFFFF).
TEST_F(RuntimeCommandsTest, MessageNumberIsPostedAsItsPattern) {
  StartRuntime();
  struct RecordedPosts final : testing::ForwardingWindowManager {
    using ForwardingWindowManager::ForwardingWindowManager;
    bool Post(platform::WindowHandle window, const platform::WindowMessage& message) override {
      posted.push_back(message.number);
      return ForwardingWindowManager::Post(window, message);
    }
    std::vector<std::uint32_t> posted;
  } windows(platform().windows);
  auto recorded = testing::With(platform(), windows);
  for (const auto* number : {u"-1", u"12", u"4294967296", u"65536"}) {
    EXPECT_EQ(CallBody(recorded, CePostMessage, Fields({number})), (Bytes{6, 0}));
  }
  EXPECT_EQ(windows.posted, (std::vector<std::uint32_t>{0xFFFFFFFF, 12, 0, 65536}));
}

struct PostCase {
  const char* name;
  Bytes request;
  testing::JournalMessage posted;
};

class PostMessageTest : public testing::RuntimeTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostMessageTest, PostsTheConvertedMessage) {
  const auto runtime = StartRuntime();
  EXPECT_EQ(Module().Call("CePostMessage", GetParam().request), (Bytes{6, 0}));
  EXPECT_EQ(runtime.SettledMessages(), Messages{GetParam().posted});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PostMessageTest,
    ::testing::ValuesIn(std::vector<PostCase>{
        {"Plain", Fields({u"1500", u"7", u"9"}), Posted(1500, 7, 9)},
        {"LeadingBlankTrailingLetters", Fields({u" 1500x", u"  7abc", u"+3;"}), Posted(1500, 7, 3)},
        {"LettersOnly", Fields({u"abc", u"x", u"y"}), Posted(0, 0, 0)},
        {"MinusOneIsAllBits", Fields({u"1500", u"-1", u"-1"}), Posted(1500, 0xFFFFFFFF, 0xFFFFFFFF)},
        {"Unsigned32BitMaximumIsMinusOne", Fields({u"1500", u"4294967295"}), Posted(1500, 0xFFFFFFFF, 0)},
        {"TooLargeKeepsTheLow32Bits", Fields({u"1500", u"4294967298", u"-4294967297"}), Posted(1500, 2, 0xFFFFFFFF)},
        {"EmptyRequest", Bytes{}, Posted(0, 0, 0)},
        {"SingleField", Fields({u"1500"}), Posted(1500, 0, 0)},
        {"TerminatingZeroIncluded", Concat(Fields({u"1363", u"2", u"0"}), Bytes{0, 0}), Posted(1363, 2, 0)},
        {"ZeroUnitEndsTheNumberOnly", Concat(Utf16(u"1500"), Concat(Bytes{0, 0}, Utf16(u"9\t4"))), Posted(1500, 4, 0)},
        {"FourthFieldIgnored", Fields({u"1500", u"1", u"2", u"99"}), Posted(1500, 1, 2)},
        {"OddLastByteIgnored", Concat(Utf16(u"1500"), Bytes{'3'}), Posted(1500, 0, 0)},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvox::runtime
