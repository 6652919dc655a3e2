#include "call/whitespace.h"

#include <gtest/gtest.h>

#include <string>

namespace marvox::call {
namespace {

struct TrimCase {
  const char* name;
  std::u16string before;
  std::u16string after;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, TrimsBothEnds) {
  std::u16string buffer = GetParam().before;
  TrimWhitespace(buffer.data());
  EXPECT_EQ(std::u16string(buffer.c_str()), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimTest,
                         ::testing::ValuesIn(std::vector<TrimCase>{
                             {"Empty", u"", u""},
                             {"InnerBlanksStay", u"  \tkey = 1 ", u"key = 1"},
                             {"OnlyWhiteSpace", u" \t\r\n\v\f ", u""},
                             {"NothingToTrim", u"[main]", u"[main]"},
                             {"TrailingOnly", u"value\r\n", u"value"},
                             {"NoBreakSpaceIsNotWhiteSpace", u"\u00A0x\u00A0", u"\u00A0x\u00A0"},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST(TrimTest, NullPointerIsLeftAlone) { TrimWhitespace(nullptr); }

TEST(TrimTest, LeadingWhiteSpaceMovesTheTextAndLeavesTheTailBehind) {
  std::u16string buffer = u"  ab";
  buffer.push_back(u'\0');
  buffer += u"XY";
  const char16_t* start = buffer.data();
  TrimWhitespace(buffer.data());
  EXPECT_EQ(buffer.data(), start);
  // "ab" and its terminator moved to the front; the units behind keep theirs.
  EXPECT_EQ(buffer, std::u16string(u"ab\0b\0XY", 7));
}

TEST(TrimTest, TextWithoutLeadingWhiteSpaceIsNotMoved) {
  std::u16string buffer(u"ab \0Z", 5);
  TrimWhitespace(buffer.data());
  EXPECT_EQ(buffer, std::u16string(u"ab\0\0Z", 5));
}

}  // namespace
}  // namespace marvox::call
