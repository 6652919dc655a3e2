#pragma once
#include <cstdint>
#include <span>

// Secure random numbers: one generator for the process (mbedTLS's CTR-DRBG,
// seeded from the system's entropy), which any thread may draw from.
namespace marvox::tls {

// Fills bytes; false when the system gave no entropy to seed the generator.
bool FillRandom(std::span<std::uint8_t> bytes);

}  // namespace marvox::tls
