#pragma once
#include <mbedtls/ssl.h>

#include "marvox/tls/session.h"

namespace marvox::tls {

// What an mbedTLS error of a session's step means for its owner.
Failure FailureOf(int code, const mbedtls_ssl_context& ssl);

}  // namespace marvox::tls
