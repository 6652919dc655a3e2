#include "mbedtls_owned.h"

#include <mbedtls/error.h>
#include <mbedtls/platform_util.h>

#include <cstdio>

namespace marvox::tls {

std::string MbedtlsWords(int code) {
  char words[200] = {};
  mbedtls_strerror(code, words, sizeof words);
  char hex[16] = {};
  std::snprintf(hex, sizeof hex, "%s0x%04X", code < 0 ? "-" : "", static_cast<unsigned>(code < 0 ? -code : code));
  return std::string(words) + " (" + hex + ")";
}

void Zeroize(std::string& text) { mbedtls_platform_zeroize(text.data(), text.size()); }

}  // namespace marvox::tls
