#pragma once

namespace marvox::frame {

// White space as the profile files and number fields know it, the same on
// both builds: TAB, LF, VT, FF, CR and the blank.
bool IsWhiteSpace(char16_t unit);

// Removes white space from both ends of a zero-terminated text in place; the
// text stays at the same address and nothing is written past its terminator.
// A null pointer and the empty text are left alone.
void TrimWhitespace(char16_t* text);

}  // namespace marvox::frame
