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

call::CallBody CeMyGetPrivateProfileString;
call::CallBody CeMyGetPrivateProfileInt;

}  // namespace marvox::profile
