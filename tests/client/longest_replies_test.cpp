#include "marvox/wire/constants.h"

#include <gtest/gtest.h>

#include "module_calls.h"
#include "test_device.h"

// The longest replies that the client takes are those the module gives at
// its longest: spelled out here again, so that a change of either shows.
namespace marvox {
namespace {

using testing::Bytes;

class LongestRepliesTest : public testing::DeviceTest {};

TEST_F(LongestRepliesTest, AreTheModulesLongest) {
  const auto profile = ScratchPath(u"long.ini");
  WriteDeviceFile(profile, "[S]\r\nK=" + std::string(300, 'x') + "\r\n");
  Bytes names;
  for (int i = 0; i < 300; ++i) names = testing::Concat(names, testing::Utf16(u"T\t"));
  struct Longest {
    const char* call;
    Bytes request;
    std::size_t bytes;
  };
  for (const auto& [call, request, bytes] : std::vector<Longest>{
           {"CeMyGetPrivateProfileString", testing::Fields({u"S", u"K", u"", profile}), 516},
           {"CeCheckTasksRunning", names, 258},
       }) {
    EXPECT_EQ(testing::Module().Call(call, request).size(), bytes) << call;
    EXPECT_EQ(wire::LongestReplyOf(call), bytes) << call;
  }
  EXPECT_EQ(wire::LongestReplyOf("CeFormatDisk"), 516u);
}

// The replies of the calls that touch nothing with an empty request fit
// their limits too (on Windows the runtime is the machine's, left alone).
TEST_F(LongestRepliesTest, EveryReplyFitsItsCallsLimit) {
  for (const auto* call : {"CeGetRemStatus", "CeMyGetPrivateProfileInt", "CeMyGetPrivateProfileString", "CeGetRegValue",
                           "CeSetRegValue", "CeSaveRegistry", "CeGetProcessor", "CeGetUserDefaultLCID",
                           "CeGetDLLVersion", "CeRegisterCOM"}) {
    const auto reply = testing::Module().Call(call, {});
    EXPECT_LE(reply.size(), wire::LongestReplyOf(call)) << call;
    EXPECT_FALSE(reply.empty()) << call;
  }
}

}  // namespace
}  // namespace marvox
