#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "call/call_body.h"

// Looking values up in INI-style profile files.
namespace marvox::profile {

// At most 255 characters: the text of the key in the section of the file,
// up to a ";" and trimmed, or else the default. Raises CFileException when
// the file cannot be read.
std::u16string LookUpString(Platform& platform, std::u16string_view section, std::u16string_view key,
                            std::u16string_view defaultText, const std::u16string& file);

// The decimal digits (at most 15) right after the key's "=", or else the
// default; 0 when the value does not start with a digit.
std::int32_t LookUpInteger(Platform& platform, std::u16string_view section, std::u16string_view key,
                           std::int32_t defaultValue, const std::u16string& file);

// Both take a field list section TAB key TAB default TAB file, before the
// first zero unit (an odd last byte is dropped, a fifth field is ignored),
// split by TakeProfileRequest. Their replies have no status byte, so the
// default, which answers a section name over 250 characters, a file that
// cannot be opened (one held by a writer too) or read, and a missing section
// or key, cannot be told from an equal value found.

// Gives the 32-bit little-endian length L, then L units of UTF-16LE text and
// one zero unit: LookUpString's value, or the default's first 255 units,
// untrimmed.
call::CallBody CeMyGetPrivateProfileString;

// Gives LookUpInteger's value as a 32-bit little-endian integer; the default
// is the third field read as ParseDecimal reads it.
call::CallBody CeMyGetPrivateProfileInt;

}  // namespace marvox::profile
