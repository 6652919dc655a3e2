#pragma once
#include <cstdint>
#include <span>

namespace marvox::tls {

enum class Opening { Tls, NotTls, TooFew };

// Whether a peer's first bytes begin a TLS record: a handshake or an alert
// (a refusal) of SSL 3.0 to TLS 1.2's record layer. A frame of the plain
// protocol begins with its 4-byte little-endian length and never passes.
Opening OpeningOf(std::span<const std::uint8_t> first);

}  // namespace marvox::tls
