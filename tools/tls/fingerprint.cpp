#include "fingerprint.h"

#include <mbedtls/sha256.h>

#include <algorithm>
#include <array>

#include "marvox/tls/credentials.h"

namespace marvox::tls {

std::string FingerprintOf(const mbedtls_x509_crt& certificate) {
  std::array<unsigned char, 32> digest{};
  mbedtls_sha256_ret(certificate.raw.p, certificate.raw.len, digest.data(), 0);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const auto byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

bool IsFingerprint(std::string_view text) {
  return text.size() == kFingerprintDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace marvox::tls
