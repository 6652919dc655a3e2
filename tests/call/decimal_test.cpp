#include "call/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace marvox::call {
namespace {

struct DecimalCase {
  const char* name;
  std::u16string text;
  std::uint32_t pattern;
};

class DecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTest, ConvertsLikeThePlatform) {
  EXPECT_EQ(static_cast<std::uint32_t>(ParseDecimal(GetParam().text)), GetParam().pattern);
}

INSTANTIATE_TEST_SUITE_P(Texts, DecimalTest,
                         ::testing::ValuesIn(std::vector<DecimalCase>{
                             {"Plain", u"1363", 1363},
                             {"LeadingBlankTrailingLetters", u" 12x", 12},
                             {"LettersOnly", u"abc", 0},
                             {"Empty", u"", 0},
                             {"MinusOne", u"-1", 0xFFFFFFFF},
                             {"Plus", u"+7", 7},
                             {"SignThenBlank", u"- 7", 0},
                             {"TwoSigns", u"+-7", 0},
                             {"LeadingTabAndNewline", u"\t\n42", 42},
                             {"StopsAtZeroUnit", std::u16string(u"12\0" u"3", 4), 12},
                             {"LargestUnsignedIsMinusOne", u"4294967295", 0xFFFFFFFF},
                             {"KeepsLowBits", u"4294967296", 0},
                             {"KeepsLowBitsOfLongNumbers", u"99999999999", 0x4876E7FF},
                             {"NegativeWraps", u"-2147483648", 0x80000000},
                         }),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::call
