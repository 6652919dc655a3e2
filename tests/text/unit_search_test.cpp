#include "marvox/text/unit_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace marvox::text {
namespace {

// Every length up to past two vector steps, the unit at every place, among
// distractors whose bytes hold the value: the first match, or the length.
TEST(UnitSearchTest, FindsTheFirstMatchAtEveryPlace) {
  for (std::size_t length = 0; length <= 150; ++length) {
    for (std::size_t place = 0; place <= length; ++place) {
      std::vector<std::uint8_t> wide, narrow;
      for (std::size_t i = 0; i < length; ++i) {
        // 0x5B0A and 0x0A5B hold the bytes of "[" and LF; 0x3B is ";".
        const char16_t unit = i == place ? u'\n' : i % 3 == 0 ? 0x5B0A : i % 3 == 1 ? 0x0A5B : u'a';
        wide.push_back(static_cast<std::uint8_t>(unit));
        wide.push_back(static_cast<std::uint8_t>(unit >> 8));
        narrow.push_back(i == place ? '\n' : i % 2 ? 'a' : ';');
      }
      // A second match after the first changes nothing.
      if (place + 1 < length) {
        wide[2 * (place + 1)] = '\r';
        wide[2 * (place + 1) + 1] = 0;
        narrow[place + 1] = '\r';
      }
      const std::size_t expected = place == length ? length : place;
      ASSERT_EQ(FindUtf16LeUnit(wide.data(), length, {u'\n'}), expected) << length << " units, " << place;
      ASSERT_EQ(FindUtf16LeUnit(wide.data(), length, {u'\r', u'\n'}), expected) << length << " units, " << place;
      ASSERT_EQ(FindByte(narrow.data(), length, {'\n'}), expected) << length << " bytes, " << place;
      ASSERT_EQ(FindByte(narrow.data(), length, {0, '\r', '\n'}), expected) << length << " bytes, " << place;
    }
  }
}

// A search looks at no byte beyond its count.
TEST(UnitSearchTest, StopsAtItsCount) {
  const std::vector<std::uint8_t> bytes(200, '\n');
  for (std::size_t count = 0; count < 100; ++count) {
    std::vector<std::uint8_t> ahead(bytes.begin(), bytes.end());
    std::fill(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(2 * count), 'a');
    ASSERT_EQ(FindByte(ahead.data(), 2 * count, {'\n'}), 2 * count);
    ASSERT_EQ(FindUtf16LeUnit(ahead.data(), count, {u'\n' | 0x0A00}), count);
  }
}

}  // namespace
}  // namespace marvox::text
