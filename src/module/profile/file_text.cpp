#include "file_text.h"

#include <algorithm>
#include <cstring>

#include "call/whitespace.h"
#include "marvox/text/unit_search.h"
#include "marvox/text/utf16.h"

namespace marvox::profile {

FileText::FileText(std::u16string_view table) : wide_(false) {
  std::copy_n(table.begin(), std::min(table.size(), table_.size()), table_.begin());
  // Two plain loops, which the compiler does a vector at a time: this is
  // asked at every open of an 8-bit file.
  bool ascii = true;
  for (std::size_t byte = 0; byte < 0x80; ++byte) ascii &= table_[byte] == byte;
  for (std::size_t byte = 0x80; byte < table_.size(); ++byte) ascii &= table_[byte] >= 0x80;
  asciiIsBytes_ = ascii;
}

std::size_t FileText::Find(const std::uint8_t* bytes, std::size_t units, char16_t unit) const {
  if (wide_) return text::FindUtf16LeUnit(bytes, units, {unit});
  if (asciiIsBytes_ && unit < 0x80) return text::FindByte(bytes, units, {static_cast<std::uint8_t>(unit)});
  std::size_t at = 0;
  while (at < units && table_[bytes[at]] != unit) ++at;
  return at;
}

std::size_t FileText::FindLineFeed(const std::uint8_t* bytes, std::size_t units) const { return Find(bytes, units, u'\n'); }

std::size_t FileText::AfterLastLineFeed(const std::uint8_t* bytes, std::size_t units) const {
  std::size_t at = units;
  while (at > 0 && At(bytes, at - 1) != u'\n') --at;
  return at;
}

std::size_t FileText::FindDropped(const std::uint8_t* bytes, std::size_t units) const {
  if (wide_) return text::FindUtf16LeUnit(bytes, units, {u'\0', u'\r'});
  if (asciiIsBytes_) return text::FindByte(bytes, units, {0, '\r'});
  std::size_t at = 0;
  while (at < units && !IsDropped(table_[bytes[at]])) ++at;
  return at;
}

std::optional<std::size_t> FileText::IndexAfterKept(const std::uint8_t* bytes, std::size_t units,
                                                    std::size_t kept) const {
  if (kept == 0) return 0;
  std::size_t seen = 0;
  for (std::size_t at = 0; at < units; ++at) {
    if (!IsDropped(At(bytes, at)) && ++seen == kept) return at + 1;
  }
  return std::nullopt;
}

char16_t FileText::FirstSignificant(const std::uint8_t* bytes, std::size_t units) const {
  for (std::size_t at = 0; at < units; ++at) {
    const char16_t unit = At(bytes, at);
    if (!IsDropped(unit) && !call::IsWhiteSpace(unit)) return unit;
  }
  return 0;
}

// Calls run(first, count) for each stretch of units that holds nothing
// dropped, in order.
template <typename Run>
void FileText::ForEachKeptRun(const std::uint8_t* bytes, std::size_t units, Run run) const {
  const std::size_t size = UnitBytes();
  for (std::size_t at = 0; at < units;) {
    const std::size_t end = at + FindDropped(bytes + at * size, units - at);
    if (end > at) run(at, end - at);
    at = end + 1;
  }
}

std::size_t FileText::Decode(const std::uint8_t* bytes, std::size_t units, char16_t* into) const {
  std::size_t written = 0;
  ForEachKeptRun(bytes, units, [&](std::size_t first, std::size_t count) {
    if (wide_) {
      text::ReadUtf16LeUnits(bytes + 2 * first, count, into + written);
    } else {
      for (std::size_t i = 0; i < count; ++i) into[written + i] = table_[bytes[first + i]];
    }
    written += count;
  });
  return written;
}

void FileText::AppendRun(const std::uint8_t* bytes, std::size_t units, std::vector<std::uint8_t>& into) const {
  const std::size_t end = into.size();
  into.resize(end + 2 * units);
  if (wide_) {
    std::memcpy(into.data() + end, bytes, 2 * units);
    return;
  }
  for (std::size_t i = 0; i < units; ++i) text::WriteLe16(into.data() + end + 2 * i, table_[bytes[i]]);
}

void FileText::AppendUtf16Le(const std::uint8_t* bytes, std::size_t units, std::vector<std::uint8_t>& into) const {
  ForEachKeptRun(bytes, units, [&](std::size_t first, std::size_t count) { AppendRun(bytes + first * UnitBytes(), count, into); });
}

std::size_t FileText::AppendLines(const std::uint8_t* bytes, std::size_t units, std::vector<std::uint8_t>& into,
                                  bool& lineHasText, std::size_t longest) const {
  static constexpr std::uint8_t kLineEnd[] = {'\r', 0, '\n', 0};
  const std::size_t size = UnitBytes();
  std::size_t lineStart = 0;
  std::size_t lineStartWritten = into.size();
  for (std::size_t at = 0; at < units;) {
    std::size_t end = units;
    if (wide_) {
      end = at + text::FindUtf16LeUnit(bytes + at * size, units - at, {u'\0', u'\r', u'\n'});
    } else if (asciiIsBytes_) {
      end = at + text::FindByte(bytes + at * size, units - at, {0, '\r', '\n'});
    } else {
      for (end = at; end < units && !IsDropped(table_[bytes[end]]) && table_[bytes[end]] != u'\n'; ++end) {
      }
    }
    if (end > at) {
      AppendRun(bytes + at * size, end - at, into);
      lineHasText = true;
    }
    if (end == units) break;
    if (At(bytes, end) == u'\n') {
      if (end - lineStart > longest) {
        into.resize(lineStartWritten);
        lineHasText = false;
        return lineStart;
      }
      into.insert(into.end(), std::begin(kLineEnd), std::end(kLineEnd));
      lineHasText = false;
      lineStart = end + 1;
      lineStartWritten = into.size();
    }
    at = end + 1;
  }
  return units;
}

}  // namespace marvox::profile
