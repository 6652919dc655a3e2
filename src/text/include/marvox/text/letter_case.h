#pragma once
#include <string>
#include <string_view>

namespace marvox::text {

// One case mapping for both builds and the simulated device's file names:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters; every other
// unit maps to itself.
char16_t ToUpper(char16_t unit);
char16_t ToLower(char16_t unit);
std::u16string ToUpper(std::u16string_view text);

// Whole strings, without regard to letter case.
bool EqualsIgnoreCase(std::u16string_view left, std::u16string_view right);

}  // namespace marvox::text
