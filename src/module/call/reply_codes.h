#pragma once
#include <cstdint>

// The first byte of a reply, and the refusal codes that follow REPLY_NAK.
namespace marvox::call {

inline constexpr std::uint8_t REPLY_ACK = 6;
inline constexpr std::uint8_t REPLY_NAK = 21;

inline constexpr std::uint8_t NAK_LAUNCH_FAILED = 11;
inline constexpr std::uint8_t NAK_ALREADY_RUNNING = 13;
inline constexpr std::uint8_t NAK_NOT_RUNNING = 14;

}  // namespace marvox::call
