#include "marvox/text/letter_case.h"

namespace marvox::text {
namespace {

// Latin Extended-A pairs an upper-case letter with the unit after it, except
// in 0x139-0x148 and 0x179-0x17E, where the pairs start on odd units.
bool PairsStartOdd(char16_t unit) {
  return (unit >= 0x139 && unit <= 0x148) || (unit >= 0x179 && unit <= 0x17E);
}

bool IsLatinExtendedPair(char16_t unit) {
  return unit >= 0x100 && unit <= 0x17F && unit != 0x130 && unit != 0x131 && unit != 0x138 &&
         unit != 0x149 && unit != 0x178 && unit != 0x17F;
}

}  // namespace

char16_t ToUpper(char16_t unit) {
  if (unit >= u'a' && unit <= u'z') return unit - 0x20;
  if (unit < 0x80) return unit;
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return unit - 0x20;
  if (unit == 0xFF) return 0x178;
  if (IsLatinExtendedPair(unit)) {
    const bool lower = PairsStartOdd(unit) ? (unit % 2 == 0) : (unit % 2 == 1);
    return lower ? unit - 1 : unit;
  }
  if (unit >= 0x3B1 && unit <= 0x3C9 && unit != 0x3C2) return unit - 0x20;
  if (unit >= 0x430 && unit <= 0x44F) return unit - 0x20;
  if (unit >= 0x450 && unit <= 0x45F) return unit - 0x50;
  return unit;
}

char16_t ToLower(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return unit + 0x20;
  if (unit < 0x80) return unit;
  if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) return unit + 0x20;
  if (unit == 0x178) return 0xFF;
  if (IsLatinExtendedPair(unit)) {
    const bool upper = PairsStartOdd(unit) ? (unit % 2 == 1) : (unit % 2 == 0);
    return upper ? unit + 1 : unit;
  }
  if (unit >= 0x391 && unit <= 0x3A9 && unit != 0x3A2) return unit + 0x20;
  if (unit >= 0x410 && unit <= 0x42F) return unit + 0x20;
  if (unit >= 0x400 && unit <= 0x40F) return unit + 0x50;
  return unit;
}

std::u16string ToUpper(std::u16string_view text) {
  std::u16string out(text);
  for (auto& unit : out) unit = ToUpper(unit);
  return out;
}

bool EqualsIgnoreCase(std::u16string_view left, std::u16string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i] != right[i] && ToLower(left[i]) != ToLower(right[i])) return false;
  }
  return true;
}

}  // namespace marvox::text
