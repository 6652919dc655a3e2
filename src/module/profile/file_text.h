#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "marvox/text/little_endian.h"

namespace marvox::profile {

// How the bytes of a profile file are its text: UTF-16LE code units, or
// 8-bit text that the device's code page turns into one unit per byte. A line
// ends at a line feed; carriage returns and NUL units are dropped wherever
// they stand. Line ends are found in the raw bytes, and only what is asked
// for is decoded.
class FileText {
public:
  // UTF-16LE.
  FileText() = default;
  // 8-bit text; table holds the unit of each of the 256 byte values.
  explicit FileText(std::u16string_view table);

  bool IsWide() const { return wide_; }
  std::uint32_t UnitBytes() const { return wide_ ? 2 : 1; }
  char16_t At(const std::uint8_t* bytes, std::size_t index) const {
    return wide_ ? text::ReadLe16(bytes + 2 * index) : table_[bytes[index]];
  }

  static bool IsDropped(char16_t unit) { return unit == u'\r' || unit == 0; }

  // The index of the first line feed among the units at bytes, or units.
  std::size_t FindLineFeed(const std::uint8_t* bytes, std::size_t units) const;
  // The index of the first unit that is `unit`, or units.
  std::size_t Find(const std::uint8_t* bytes, std::size_t units, char16_t unit) const;
  // The index just after the last line feed among the units, or 0.
  std::size_t AfterLastLineFeed(const std::uint8_t* bytes, std::size_t units) const;
  // The index just after the kept-th unit that is not dropped; nothing when
  // fewer are kept.
  std::optional<std::size_t> IndexAfterKept(const std::uint8_t* bytes, std::size_t units, std::size_t kept) const;
  // The first unit that trimming keeps (neither dropped nor white space), or
  // 0 when there is none.
  char16_t FirstSignificant(const std::uint8_t* bytes, std::size_t units) const;

  // The units that are not dropped, into `into`, which has room for all
  // units; gives how many it wrote.
  std::size_t Decode(const std::uint8_t* bytes, std::size_t units, char16_t* into) const;
  // The same as UTF-16LE bytes, appended.
  void AppendUtf16Le(const std::uint8_t* bytes, std::size_t units, std::vector<std::uint8_t>& into) const;
  // The units as a writer of lines writes what a reader of lines gives of
  // them, UTF-16LE: dropped units left out, each line feed a CR LF.
  // lineHasText tells, before and after, whether text has come since the
  // last line feed. Stops before a line of more than longest units (none
  // of which is appended); gives how many units it took.
  std::size_t AppendLines(const std::uint8_t* bytes, std::size_t units, std::vector<std::uint8_t>& into,
                          bool& lineHasText, std::size_t longest) const;

private:
  std::size_t FindDropped(const std::uint8_t* bytes, std::size_t units) const;
  template <typename Run>
  void ForEachKeptRun(const std::uint8_t* bytes, std::size_t units, Run run) const;
  // Units without any dropped one, appended as UTF-16LE.
  void AppendRun(const std::uint8_t* bytes, std::size_t units, std::vector<std::uint8_t>& into) const;

  bool wide_ = true;
  std::array<char16_t, 256> table_{};
  // Each byte below 0x80 stands for the ASCII unit of its value and no other
  // byte does (as in every Windows code page): ASCII units can be searched
  // for as bytes.
  bool asciiIsBytes_ = false;
};

}  // namespace marvox::profile
