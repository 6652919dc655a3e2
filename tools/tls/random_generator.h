#pragma once
#include <mbedtls/ctr_drbg.h>

namespace marvox::tls {

// The process's generator (see marvox/tls/random.h), for mbedTLS's calls that
// take one with mbedtls_ctr_drbg_random; null when the system gave no entropy
// to seed it. Its own lock lets threads draw at once.
mbedtls_ctr_drbg_context* ProcessGenerator();

inline constexpr const char* kNoRandomNumbers = "the system gives no entropy for secure random numbers";

}  // namespace marvox::tls
