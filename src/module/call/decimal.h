#pragma once
#include <cstdint>
#include <string_view>

namespace marvox::call {

// The platform's wide-text to integer conversion: leading white space is
// skipped, one '+' or '-' is taken, then decimal digits up to the first other
// unit; no digits give 0. A number too large for 32 bits keeps its low 32
// bits, so 4294967295 and -1 give the same pattern.
std::int32_t ParseDecimal(std::u16string_view text);

}  // namespace marvox::call
