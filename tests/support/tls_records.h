#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What the bytes of one direction of a TLS connection show without keys.
namespace marvox::testing {

inline constexpr std::uint8_t kChangeCipherSpecRecord = 20;
inline constexpr std::uint8_t kAlertRecord = 21;
inline constexpr std::uint8_t kHandshakeRecord = 22;
inline constexpr std::uint8_t kApplicationDataRecord = 23;
inline constexpr std::uint16_t kSecp256r1 = 23;

// The content types of the whole records of stream, in order.
std::vector<std::uint8_t> RecordTypes(std::span<const std::uint8_t> stream);

// The named group of the server's ECDHE parameters, from its ServerKeyExchange
// (sent in the clear before its ChangeCipherSpec); nothing without one.
std::optional<std::uint16_t> ServerKeyExchangeGroup(std::span<const std::uint8_t> serverStream);

}  // namespace marvox::testing
