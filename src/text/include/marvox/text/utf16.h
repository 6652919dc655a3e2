#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The text of a UTF-16 buffer up to its first zero unit, or all of it.
std::u16string_view UpToFirstZero(std::u16string_view units);

}  // namespace marvox::text
