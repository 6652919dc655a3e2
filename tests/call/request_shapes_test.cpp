#include "call/request_shapes.h"

#include <gtest/gtest.h>

#include "module_calls.h"
#include "test_device.h"

namespace marvox::call {
namespace {

using testing::Bytes;
using testing::Utf16;
using testing::Concat;

// A request in a local-heap block, as the service hands it over.
Request HeapRequest(Platform& platform, const Bytes& bytes) {
  auto* block = platform.heap.Allocate(bytes.size(), false);
  std::copy(bytes.begin(), bytes.end(), block);
  return {static_cast<std::uint32_t>(bytes.size()), block};
}

Bytes Repeat(std::uint8_t low, std::uint8_t high, std::size_t units) {
  Bytes bytes;
  for (std::size_t i = 0; i < units; ++i) bytes.insert(bytes.end(), {low, high});
  return bytes;
}

struct SinglePathCase {
  const char* name;
  Bytes request;
  std::u16string path;
};

class SinglePathTest : public ::testing::TestWithParam<SinglePathCase> {};

TEST_P(SinglePathTest, CopiesIntoThePathBuffer) {
  auto& platform = platform::DefaultPlatform();
  const auto request = HeapRequest(platform, GetParam().request);
  EXPECT_EQ(TakeSinglePath(platform, request), GetParam().path);
  if (const auto* ledger = platform.heap.Ledger()) {
    EXPECT_FALSE(ledger->Find(request.bytes)) << "request not released";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SinglePathTest,
    ::testing::ValuesIn(std::vector<SinglePathCase>{
        {"Empty", {}, u""},
        {"Terminated", Utf16(std::u16string_view(u"\\Marvox\\\0junk", 13)), u"\\Marvox\\"},
        {"SevenBytes", {'a', 0, 'b', 0, 'c', 0, 'd'}, u"abcd"},
        {"SevenBytesLastZero", {'a', 0, 'b', 0, 'c', 0, 0}, u"abc"},
        {"SixHundredBytesNoZero", Repeat('x', 0, 300), std::u16string(261, u'x')},
        {"ZeroAfterTheBuffer", Concat(Repeat('y', 1, 261), Bytes{0, 0}), std::u16string(261, u'\x0179')},
        {"ZeroInsideTheBuffer", Concat(Repeat('z', 0, 260), Bytes{0, 0, 'q', 0}), std::u16string(260, u'z')},
    }),
    [](const auto& info) { return info.param.name; });

TEST(SinglePathTest, EndTaskBufferHoldsTwoHundredFiftySixUnits) {
  auto& platform = platform::DefaultPlatform();
  EXPECT_EQ(TakeSinglePath(platform, HeapRequest(platform, Repeat('n', 0, 300)), 512), std::u16string(256, u'n'));
}

struct FieldListCase {
  const char* name;
  std::u16string units;
  std::size_t fieldCount;
  std::vector<std::u16string> fields;
};

class FieldListTest : public ::testing::TestWithParam<FieldListCase> {};

TEST_P(FieldListTest, SplitsAtTabs) {
  EXPECT_EQ(SplitFieldList(GetParam().units, GetParam().fieldCount), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, FieldListTest,
    ::testing::ValuesIn(std::vector<FieldListCase>{
        {"Empty", u"", 3, {u"", u"", u""}},
        {"NoTab", u"whole text", 3, {u"whole text", u"", u""}},
        {"TwoTabsInARow", u"a\t\tc", 3, {u"a", u"", u"c"}},
        {"SurplusFieldsIgnored", u"a\tb\tc\td\te", 3, {u"a", u"b", u"c"}},
        {"TabAfterLastFieldIgnored", u"a\tb\t", 2, {u"a", u"b"}},
        {"ZeroUnitKeptInItsField", std::u16string(u"a\0b\tc", 5), 2, {std::u16string(u"a\0b", 3), u"c"}},
        {"NothingTrimmed", u" a \t b ", 2, {u" a ", u" b "}},
    }),
    [](const auto& info) { return info.param.name; });

struct WalkedUnitsCase {
  const char* name;
  Bytes request;
  UnitsWalked walked;
  std::vector<std::u16string> fields;
};

class WalkedUnitsTest : public ::testing::TestWithParam<WalkedUnitsCase> {};

TEST_P(WalkedUnitsTest, TakesTheUnitsTheCallWalks) {
  auto& platform = platform::DefaultPlatform();
  const auto request = HeapRequest(platform, GetParam().request);
  EXPECT_EQ(TakeFieldList(platform, request, 2, GetParam().walked), GetParam().fields);
  if (const auto* ledger = platform.heap.Ledger()) {
    EXPECT_FALSE(ledger->Find(request.bytes)) << "request not released";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, WalkedUnitsTest,
    ::testing::ValuesIn(std::vector<WalkedUnitsCase>{
        {"AllUnitsKeepZero", Utf16(std::u16string(u"a\tb\0c", 5)), UnitsWalked::AllWholeUnits,
         {u"a", std::u16string(u"b\0c", 3)}},
        {"BeforeFirstZeroEndsText", Utf16(std::u16string(u"a\tb\0c", 5)), UnitsWalked::BeforeFirstZero, {u"a", u"b"}},
        {"OddLastByteIgnored", Concat(Utf16(u"a\tb"), Bytes{'c'}), UnitsWalked::AllWholeUnits, {u"a", u"b"}},
        {"OddOnlyByte", Bytes{'c'}, UnitsWalked::BeforeFirstZero, {u"", u""}},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::call
