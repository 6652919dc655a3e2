#pragma once
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <string>

#include "marvox/tls/credentials.h"
#include "mbedtls_owned.h"

namespace marvox::tls {

using Certificate = Owned<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free>;
using Key = Owned<mbedtls_pk_context, mbedtls_pk_init, mbedtls_pk_free>;

class CredentialsState {
public:
  ~CredentialsState() { Zeroize(pem); }

  // mbedTLS takes them by pointers to non-const, for a server's own
  // certificate too, but only reads them: sessions on many threads share one.
  mutable Certificate certificate;
  mutable Key key;
  std::string pem;
  std::string fingerprint;
};

}  // namespace marvox::tls
