#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "call/call_body.h"
#include "marvox/framework/cfile.h"

// What the profile reader and writer share: their request, the section
// header, and how they open profile files.
namespace marvox::profile {

// Section, key and the third field hold at most 256 characters, the path
// 260; a longer field is cut there.
inline constexpr std::size_t kFieldCapacity = 256;
inline constexpr std::size_t kPathCapacity = 260;
inline constexpr std::size_t kLongestSectionName = 250;

// Lookups read lines through a buffer of this many characters, terminator
// included, so they see a longer line as several lines.
inline constexpr std::uint32_t kLookupLineBuffer = 1024;
inline constexpr std::uint32_t kLookupLineChars = kLookupLineBuffer - 1;

inline constexpr std::uint32_t kOpenForReading = CFile::modeRead | CFile::shareDenyWrite;
inline constexpr std::uint32_t kOpenForWriting = CFile::modeWrite | CFile::shareDenyWrite | CFile::modeCreate;
static_assert(kOpenForReading == 32 && kOpenForWriting == 4129);

struct ProfileRequest {
  std::u16string section;
  std::u16string key;
  std::u16string third;  // the default text or number, or the value to write
  std::u16string file;
};

// Splits the field list (the text before its first zero unit) and releases
// the request.
ProfileRequest TakeProfileRequest(Platform& platform, call::Request request);

// "[" + section + "]".
std::u16string HeaderOf(std::u16string_view section);

// The text before its first zero unit, without white space at either end.
std::u16string Trimmed(std::u16string_view text);
// The same, for a text without zero units, as a part of it.
std::u16string_view TrimmedView(std::u16string_view text);

// The reply's 32-bit little-endian integer.
void AppendInt32(std::vector<std::uint8_t>& reply, std::int32_t value);

}  // namespace marvox::profile
