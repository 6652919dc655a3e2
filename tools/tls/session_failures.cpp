#include "session_failures.h"

#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>

#include <string>

#include "mbedtls_owned.h"

namespace marvox::tls {
namespace {

constexpr const char* kWhatThisSideSpeaks =
    "this side speaks TLS 1.2 only, with ECDHE-ECDSA key exchange and AES-GCM or ChaCha20-Poly1305";

std::string AlertName(unsigned description) {
  switch (description) {
    case MBEDTLS_SSL_ALERT_MSG_UNEXPECTED_MESSAGE: return "unexpected message";
    case MBEDTLS_SSL_ALERT_MSG_BAD_RECORD_MAC: return "bad record MAC";
    case MBEDTLS_SSL_ALERT_MSG_HANDSHAKE_FAILURE: return "handshake failure";
    case MBEDTLS_SSL_ALERT_MSG_BAD_CERT: return "bad certificate";
    case MBEDTLS_SSL_ALERT_MSG_UNSUPPORTED_CERT: return "unsupported certificate";
    case MBEDTLS_SSL_ALERT_MSG_CERT_UNKNOWN: return "certificate unknown";
    case MBEDTLS_SSL_ALERT_MSG_ILLEGAL_PARAMETER: return "illegal parameter";
    case MBEDTLS_SSL_ALERT_MSG_UNKNOWN_CA: return "unknown CA";
    case MBEDTLS_SSL_ALERT_MSG_ACCESS_DENIED: return "access denied";
    case MBEDTLS_SSL_ALERT_MSG_DECODE_ERROR: return "decode error";
    case MBEDTLS_SSL_ALERT_MSG_DECRYPT_ERROR: return "decrypt error";
    case MBEDTLS_SSL_ALERT_MSG_PROTOCOL_VERSION: return "protocol version";
    case MBEDTLS_SSL_ALERT_MSG_INSUFFICIENT_SECURITY: return "insufficient security";
    case MBEDTLS_SSL_ALERT_MSG_INTERNAL_ERROR: return "internal error";
    case MBEDTLS_SSL_ALERT_MSG_INAPROPRIATE_FALLBACK: return "inappropriate fallback";
    case MBEDTLS_SSL_ALERT_MSG_NO_RENEGOTIATION: return "no renegotiation";
    case MBEDTLS_SSL_ALERT_MSG_UNSUPPORTED_EXT: return "unsupported extension";
    default: return "of another kind";
  }
}

}  // namespace

Failure FailureOf(int code, const mbedtls_ssl_context& ssl) {
  switch (code) {
    case MBEDTLS_ERR_SSL_FATAL_ALERT_MESSAGE: {
      const unsigned description = ssl.in_msg ? ssl.in_msg[1] : 0;
      return {FailureKind::PeerRefused, "the peer refused the TLS session: alert " + std::to_string(description) + " (" +
                                            AlertName(description) + ")"};
    }
    case MBEDTLS_ERR_SSL_CONN_EOF:
      return {FailureKind::ConnectionEnded, ssl.state == MBEDTLS_SSL_HANDSHAKE_OVER
                                                ? "the connection ended without the peer's close-notify"
                                                : "the connection ended during the TLS handshake"};
    case MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY:
      return {FailureKind::ConnectionEnded, "the peer closed the TLS session during its handshake"};
    case MBEDTLS_ERR_SSL_NO_CIPHER_CHOSEN:
    case MBEDTLS_ERR_SSL_NO_USABLE_CIPHERSUITE:
      return {FailureKind::Refused, std::string("no cipher suite in common: ") + kWhatThisSideSpeaks};
    case MBEDTLS_ERR_SSL_BAD_HS_PROTOCOL_VERSION:
      return {FailureKind::Refused, std::string("no TLS version in common: ") + kWhatThisSideSpeaks};
    case MBEDTLS_ERR_SSL_ALLOC_FAILED:
    case MBEDTLS_ERR_MPI_ALLOC_FAILED:
    case MBEDTLS_ERR_ECP_ALLOC_FAILED:
    case MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED:
    case MBEDTLS_ERR_SSL_INTERNAL_ERROR:
    case MBEDTLS_ERR_SSL_BAD_INPUT_DATA:
      return {FailureKind::Unusable, "this side cannot go on with the TLS session: " + MbedtlsWords(code)};
    default:
      return {FailureKind::Refused, "the peer's TLS is not acceptable: " + MbedtlsWords(code)};
  }
}

}  // namespace marvox::tls
