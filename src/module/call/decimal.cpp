#include "decimal.h"

#include "whitespace.h"

namespace marvox::call {

std::int32_t ParseDecimal(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::uint32_t value = 0;  // unsigned, so that overflow wraps to the low bits
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

}  // namespace marvox::call
