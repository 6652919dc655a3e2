#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marvox/text/little_endian.h"

namespace marvox::text {

// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> ToUtf8(std::u16string_view text);
// Nothing when the bytes are not well-formed UTF-8.
std::optional<std::u16string> FromUtf8(std::string_view text);

// For texts known to be ASCII, such as the module's own constants.
std::u16string FromAscii(std::string_view text);

// Appends text as UTF-16LE bytes, as requests, replies, files and stored
// values carry it.
void AppendUtf16Le(std::vector<std::uint8_t>& bytes, std::u16string_view text);

// What a decoder of UTF-16LE bytes makes of an odd last byte, half a unit:
// the byte contract of what it decodes says which.
enum class OddLastByte {
  Dropped,        // the text ends with the last whole unit
  LowByteOfUnit,  // one more unit, the byte with a high byte of 0
};

// The code units of UTF-16LE bytes as they are: zero units and unpaired
// surrogates too.
std::u16string FromUtf16Le(std::span<const std::uint8_t> bytes, OddLastByte oddLastByte);

// The count whole UTF-16LE units at bytes, into `into`. Inline, for the
// profile reader, which decodes a line at a time.
inline void ReadUtf16LeUnits(const std::uint8_t* bytes, std::size_t count, char16_t* into) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count != 0) std::memcpy(into, bytes, 2 * count);
  } else {
    for (std::size_t i = 0; i < count; ++i) into[i] = ReadLe16(bytes + 2 * i);
  }
}

// The text of a UTF-16 buffer up to its first zero unit, or all of it.
std::u16string_view UpToFirstZero(std::u16string_view units);

}  // namespace marvox::text
