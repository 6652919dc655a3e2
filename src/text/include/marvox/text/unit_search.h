#pragma once
// Searches of raw text a machine word at a time: the first of a few given
// values among the bytes, or among the UTF-16LE code units, of a buffer. The
// profile reader finds line ends this way without decoding the text around
// them.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marvox::text {
namespace unit_search {

// UTF-16LE bytes are then the host's char16_t memory as well.
static_assert(std::endian::native == std::endian::little, "the searches read words as little-endian lanes");

// Lanes of kBits bits in a 64-bit word.
template <unsigned kBits>
inline constexpr std::uint64_t kLaneOnes = ~std::uint64_t{0} / ((std::uint64_t{1} << kBits) - 1);

// The high bit of every lane that is 0. Below the first such lane nothing is
// marked, so the lowest mark is exact.
template <unsigned kBits>
std::uint64_t ZeroLanes(std::uint64_t word) {
  return (word - kLaneOnes<kBits>) & ~word & (kLaneOnes<kBits> << (kBits - 1));
}

// The high bit of every lane of the word at bytes that equals one of the
// values (each repeated in every lane), exact up to the first such lane.
template <unsigned kBits, std::size_t kCount>
std::uint64_t MatchingLanes(const std::uint8_t* bytes, const std::array<std::uint64_t, kCount>& repeated) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  std::uint64_t marks = 0;
  for (const auto pattern : repeated) marks |= ZeroLanes<kBits>(word ^ pattern);
  return marks;
}

#if defined(__SSE2__)
// 64 bytes a step, on every x86-64: four vectors, a bit per byte of each
// that matches. The match, or nothing with at after the last whole step.
template <unsigned kBits, std::size_t kCount>
std::optional<std::size_t> FindLaneInVectors(const std::uint8_t* bytes, std::size_t lanes,
                                             const std::array<std::uint16_t, kCount>& values, std::size_t& at) {
  constexpr std::size_t kLaneBytes = kBits / 8;
  constexpr std::size_t kVectors = 4;
  constexpr std::size_t kLanesPerStep = 16 * kVectors / kLaneBytes;
  __m128i repeated[kCount];
  for (std::size_t i = 0; i < kCount; ++i) {
    repeated[i] = kBits == 16 ? _mm_set1_epi16(static_cast<short>(values[i])) : _mm_set1_epi8(static_cast<char>(values[i]));
  }
  for (; at + kLanesPerStep <= lanes; at += kLanesPerStep) {
    __m128i marks[kVectors];
    for (std::size_t v = 0; v < kVectors; ++v) {
      const __m128i vector = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at * kLaneBytes + 16 * v));
      marks[v] = _mm_setzero_si128();
      for (const auto& pattern : repeated) {
        marks[v] = _mm_or_si128(marks[v], kBits == 16 ? _mm_cmpeq_epi16(vector, pattern) : _mm_cmpeq_epi8(vector, pattern));
      }
    }
    const __m128i any = _mm_or_si128(_mm_or_si128(marks[0], marks[1]), _mm_or_si128(marks[2], marks[3]));
    if (_mm_movemask_epi8(any) == 0) continue;
    std::uint64_t bits = 0;
    for (std::size_t v = 0; v < kVectors; ++v) {
      bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(marks[v]))) << (16 * v);
    }
    return at + static_cast<std::size_t>(std::countr_zero(bits)) / kLaneBytes;
  }
  return std::nullopt;
}
#endif

// Vectors where the machine has them, then two words a step, then one, then
// lane by lane.
template <unsigned kBits, std::size_t kCount>
std::size_t FindLane(const std::uint8_t* bytes, std::size_t lanes, const std::array<std::uint16_t, kCount>& values) {
  constexpr std::size_t kLaneBytes = kBits / 8;
  constexpr std::size_t kLanesPerWord = 64 / kBits;
  std::size_t at = 0;
#if defined(__SSE2__)
  // Short texts, such as most lines, are not worth setting the vectors up.
  if (lanes >= 64 / kLaneBytes) {
    if (const auto found = FindLaneInVectors<kBits>(bytes, lanes, values, at)) return *found;
  }
#endif
  std::array<std::uint64_t, kCount> repeated;
  for (std::size_t i = 0; i < kCount; ++i) repeated[i] = kLaneOnes<kBits> * values[i];
  for (; at + 2 * kLanesPerWord <= lanes; at += 2 * kLanesPerWord) {
    const std::uint64_t low = MatchingLanes<kBits>(bytes + at * kLaneBytes, repeated);
    const std::uint64_t high = MatchingLanes<kBits>(bytes + (at + kLanesPerWord) * kLaneBytes, repeated);
    if ((low | high) != 0) {
      return at + static_cast<std::size_t>(low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high)) / kBits;
    }
  }
  for (; at + kLanesPerWord <= lanes; at += kLanesPerWord) {
    const std::uint64_t marks = MatchingLanes<kBits>(bytes + at * kLaneBytes, repeated);
    if (marks != 0) return at + static_cast<std::size_t>(std::countr_zero(marks)) / kBits;
  }
  for (; at < lanes; ++at) {
    std::uint16_t lane = bytes[at * kLaneBytes];
    if constexpr (kBits == 16) lane |= static_cast<std::uint16_t>(bytes[at * 2 + 1] << 8);
    for (const auto value : values) {
      if (lane == value) return at;
    }
  }
  return lanes;
}

}  // namespace unit_search

// The index of the first of the count bytes that is one of values, or count.
template <std::size_t kCount>
std::size_t FindByte(const std::uint8_t* bytes, std::size_t count, const std::uint8_t (&values)[kCount]) {
  std::array<std::uint16_t, kCount> lanes;
  for (std::size_t i = 0; i < kCount; ++i) lanes[i] = values[i];
  return unit_search::FindLane<8>(bytes, count, lanes);
}

// The index of the first of the count UTF-16LE code units at bytes that is
// one of values, or count.
template <std::size_t kCount>
std::size_t FindUtf16LeUnit(const std::uint8_t* bytes, std::size_t count, const char16_t (&values)[kCount]) {
  std::array<std::uint16_t, kCount> lanes;
  for (std::size_t i = 0; i < kCount; ++i) lanes[i] = values[i];
  return unit_search::FindLane<16>(bytes, count, lanes);
}

}  // namespace marvox::text
