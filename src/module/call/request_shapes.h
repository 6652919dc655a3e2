#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "call_body.h"

// The three shapes of requests: none, a single path, a field list.
namespace marvox::call {

// The path buffer of the single-path calls: 522 bytes, 261 units.
inline constexpr std::size_t kPathBufferBytes = 522;

// The request's first size / 2 units, little-endian; an odd last byte is
// not among them.
std::u16string WholeUnits(Request request);

// Copies at most bufferBytes bytes of the request, byte by byte, into a
// cleared buffer of that size (an odd last byte becomes a unit with a high
// byte of 0), releases the request, and gives the buffer's text before its
// first zero unit, or all of it when it holds none.
std::u16string TakeSinglePath(Platform& platform, Request request, std::size_t bufferBytes = kPathBufferBytes);

// Which units of a field-list request are walked.
enum class UnitsWalked {
  AllWholeUnits,    // a zero unit lands in its field like any other
  BeforeFirstZero,  // the text ends at the first zero unit
};

// Splits units at TABs into exactly fieldCount fields; TABs are in no field,
// units after the TAB that ends the last field are ignored, and fields the
// walk does not reach are empty.
std::vector<std::u16string> SplitFieldList(std::u16string_view units, std::size_t fieldCount);

// Copies the walked units, releases the request and splits them.
std::vector<std::u16string> TakeFieldList(Platform& platform, Request request, std::size_t fieldCount,
                                          UnitsWalked walked);

}  // namespace marvox::call
