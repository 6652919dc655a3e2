#include "record_opening.h"

namespace marvox::tls {
namespace {

constexpr std::uint8_t kAlert = 21;
constexpr std::uint8_t kHandshake = 22;
constexpr std::uint8_t kMajorVersion = 3;
constexpr std::uint8_t kHighestMinorVersion = 3;

}  // namespace

Opening OpeningOf(std::span<const std::uint8_t> first) {
  if (!first.empty() && first[0] != kHandshake && first[0] != kAlert) return Opening::NotTls;
  if (first.size() > 1 && first[1] != kMajorVersion) return Opening::NotTls;
  if (first.size() > 2 && first[2] > kHighestMinorVersion) return Opening::NotTls;
  return first.size() > 2 ? Opening::Tls : Opening::TooFew;
}

}  // namespace marvox::tls
