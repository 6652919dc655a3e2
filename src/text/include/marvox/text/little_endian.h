#pragma once
// The 16- and 32-bit little-endian integers of requests, replies, frames,
// stored values and UTF-16LE units, whatever the host's own byte order.
#include <cstdint>
#include <vector>

namespace marvox::text {

inline std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void WriteLe16(std::uint8_t* into, std::uint16_t value) {
  into[0] = static_cast<std::uint8_t>(value);
  into[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteLe32(std::uint8_t* into, std::uint32_t value) {
  WriteLe16(into, static_cast<std::uint16_t>(value));
  WriteLe16(into + 2, static_cast<std::uint16_t>(value >> 16));
}

inline void AppendLe16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.resize(bytes.size() + 2);
  WriteLe16(bytes.data() + bytes.size() - 2, value);
}

inline void AppendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 4);
  WriteLe32(bytes.data() + bytes.size() - 4, value);
}

}  // namespace marvox::text
