#include "terminal_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace marvox::tools {
namespace {

struct Character {
  char32_t value;
  std::size_t bytes;
};

// The well-formed UTF-8 character at the start of text: no overlong form,
// no surrogate, nothing past U+10FFFF.
std::optional<Character> FirstCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Character{lead, 1};
  std::size_t length = 0;
  char32_t value = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) length = 2, value = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0) length = 3, value = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0) length = 4, value = lead & 0x07, least = 0x10000;
  else return std::nullopt;
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = value << 6 | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Character{value, length};
}

// Marks that reorder the text around them: the Arabic letter mark, the
// left-to-right and right-to-left marks, embeddings, overrides and isolates.
bool IsBidirectionalControl(char32_t value) {
  return value == 0x061C || value == 0x200E || value == 0x200F || (value >= 0x202A && value <= 0x202E) ||
         (value >= 0x2066 && value <= 0x2069);
}

}  // namespace

std::string EscapedForTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  char escaped[16];
  while (!text.empty()) {
    const auto character = FirstCharacter(text);
    if (!character || character->value < 0x20 || character->value == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[0]));
      shown += escaped;
      text.remove_prefix(1);
      continue;
    }
    if ((character->value >= 0x80 && character->value <= 0x9F) || IsBidirectionalControl(character->value)) {
      std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(character->value));
      shown += escaped;
    } else {
      shown.append(text.substr(0, character->bytes));
    }
    text.remove_prefix(character->bytes);
  }
  return shown;
}

}  // namespace marvox::tools
