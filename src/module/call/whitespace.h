#pragma once

namespace marvox::call {

// White space as the profile files and number fields know it, the same on
// both builds: TAB, LF, VT, FF, CR and the blank.
inline bool IsWhiteSpace(char16_t unit) { return (unit >= 9 && unit <= 13) || unit == 32; }

// Removes white space from both ends of a zero-terminated text in place; the
// text stays at the same address and nothing is written past its terminator.
// A null pointer and the empty text are left alone.
void TrimWhitespace(char16_t* text);

}  // namespace marvox::call
