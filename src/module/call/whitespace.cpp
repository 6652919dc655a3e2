#include "whitespace.h"

#include <cstddef>

namespace marvox::call {

void TrimWhitespace(char16_t* text) {
  if (!text || text[0] == 0) return;
  std::size_t leading = 0;
  while (IsWhiteSpace(text[leading])) ++leading;
  if (leading > 0) {
    std::size_t i = 0;
    do {
      text[i] = text[i + leading];
    } while (text[i++] != 0);
  }
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  std::size_t end = length;
  while (end > 0 && IsWhiteSpace(text[end - 1])) --end;
  text[end] = 0;
}

}  // namespace marvox::call
