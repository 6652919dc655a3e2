#include <gtest/gtest.h>

#include <vector>

#include "marvox/text/little_endian.h"
#include "marvox/text/utf16.h"

namespace marvox::text {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::u16string dropped;        // under OddLastByte::Dropped
  std::u16string lowByteOfUnit;  // under OddLastByte::LowByteOfUnit
};

class FromUtf16LeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FromUtf16LeTest, GivesTheUnitsUnderEachRule) {
  EXPECT_EQ(FromUtf16Le(GetParam().bytes, OddLastByte::Dropped), GetParam().dropped);
  EXPECT_EQ(FromUtf16Le(GetParam().bytes, OddLastByte::LowByteOfUnit), GetParam().lowByteOfUnit);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FromUtf16LeTest,
    ::testing::ValuesIn(std::vector<DecodeCase>{
        {"Empty", {}, u"", u""},
        {"OneByte", {'A'}, u"", u"A"},
        {"OneHighByte", {0xE9}, u"", u"\u00E9"},
        {"Even", {'a', 0, 'b', 0}, u"ab", u"ab"},
        {"Odd", {'a', 0, 'b', 0, 'c'}, u"ab", u"abc"},
        {"HighByteFirst", {0x34, 0x12, 0xFF, 0xFE}, u"\u1234\uFEFF", u"\u1234\uFEFF"},
        {"ZeroUnitsKept", {'a', 0, 0, 0, 'b', 0, 0}, std::u16string(u"a\0b", 3), std::u16string(u"a\0b\0", 4)},
        {"SurrogatePair", {0x3D, 0xD8, 0x00, 0xDE}, u"\U0001F600", u"\U0001F600"},
        {"UnpairedSurrogates", {0x00, 0xDC, 0x00, 0xD8, 'x'}, u"\xDC00\xD800", u"\xDC00\xD800x"},
    }),
    [](const auto& info) { return info.param.name; });

// Every unit value, through the encoder and back, also after an odd start
// in memory.
TEST(Utf16LeRoundTripTest, GivesBackWhatTheEncoderWrote) {
  std::u16string every;
  for (char32_t unit = 0; unit <= 0xFFFF; ++unit) every += static_cast<char16_t>(unit);
  Bytes bytes{0x55};
  AppendUtf16Le(bytes, every);
  EXPECT_EQ(FromUtf16Le(std::span(bytes).subspan(1), OddLastByte::Dropped), every);
}

struct IntegerCase {
  const char* name;
  Bytes bytes;
  std::uint32_t value;
};

class LittleEndianTest : public ::testing::TestWithParam<IntegerCase> {};

// Each value is read from, written as and appended as its bytes, whose
// number gives the width.
TEST_P(LittleEndianTest, ReadsWritesAndAppendsTheBytes) {
  const auto& bytes = GetParam().bytes;
  const std::uint32_t value = GetParam().value;
  Bytes written(bytes.size() + 1, 0xAA);
  Bytes appended{0x77};
  if (bytes.size() == 2) {
    EXPECT_EQ(ReadLe16(bytes.data()), value);
    WriteLe16(written.data(), static_cast<std::uint16_t>(value));
    AppendLe16(appended, static_cast<std::uint16_t>(value));
  } else {
    EXPECT_EQ(ReadLe32(bytes.data()), value);
    WriteLe32(written.data(), value);
    AppendLe32(appended, value);
  }
  Bytes expectedWritten = bytes;
  expectedWritten.push_back(0xAA);  // nothing past the integer is touched
  EXPECT_EQ(written, expectedWritten);
  Bytes expectedAppended{0x77};
  expectedAppended.insert(expectedAppended.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(appended, expectedAppended);
}

INSTANTIATE_TEST_SUITE_P(
    Integers, LittleEndianTest,
    ::testing::ValuesIn(std::vector<IntegerCase>{
        {"Zero16", {0, 0}, 0},
        {"Low16", {0x34, 0x12}, 0x1234},
        {"HighBits16", {0x80, 0xFF}, 0xFF80},
        {"Largest16", {0xFF, 0xFF}, 0xFFFF},
        {"Zero32", {0, 0, 0, 0}, 0},
        {"EachByte32", {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"HighBits32", {0x80, 0x80, 0x80, 0x80}, 0x80808080},
        {"TopBitOnly32", {0, 0, 0, 0x80}, 0x80000000},
        {"Largest32", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::text
