#pragma once
#include <mbedtls/x509_crt.h>

#include <string>

namespace marvox::tls {

// The SHA-256 of a certificate's DER bytes in lower-case hex: the pin.
std::string FingerprintOf(const mbedtls_x509_crt& certificate);

}  // namespace marvox::tls
