#include <mbedtls/entropy.h>

#include <algorithm>
#include <string_view>

#include "marvox/tls/random.h"
#include "mbedtls_owned.h"
#include "random_generator.h"

namespace marvox::tls {
namespace {

struct Generator {
  Owned<mbedtls_entropy_context, mbedtls_entropy_init, mbedtls_entropy_free> entropy;
  Owned<mbedtls_ctr_drbg_context, mbedtls_ctr_drbg_init, mbedtls_ctr_drbg_free> drbg;
  bool seeded = false;
};

Generator* SeededGenerator() {
  auto* generator = new Generator;
  constexpr std::string_view kPersonalization = "marvox-remote";
  generator->seeded = mbedtls_ctr_drbg_seed(generator->drbg.get(), mbedtls_entropy_func, generator->entropy.get(),
                                            reinterpret_cast<const unsigned char*>(kPersonalization.data()),
                                            kPersonalization.size()) == 0;
  return generator;
}

}  // namespace

mbedtls_ctr_drbg_context* ProcessGenerator() {
  // Never destroyed, so that a thread still drawing while the process exits
  // finds it whole.
  static Generator* const generator = SeededGenerator();
  return generator->seeded ? generator->drbg.get() : nullptr;
}

bool FillRandom(std::span<std::uint8_t> bytes) {
  auto* generator = ProcessGenerator();
  if (!generator) return false;
  while (!bytes.empty()) {
    const auto part = std::min<std::size_t>(bytes.size(), MBEDTLS_CTR_DRBG_MAX_REQUEST);
    if (mbedtls_ctr_drbg_random(generator, bytes.data(), part) != 0) return false;
    bytes = bytes.subspan(part);
  }
  return true;
}

}  // namespace marvox::tls
