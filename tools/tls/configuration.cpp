#include "marvox/tls/configuration.h"

#include "configuration_state.h"
#include "random_generator.h"

namespace marvox::tls {
namespace {

// Server's order of preference, as mbedTLS picks: AES-GCM first, which the
// processors of both builds speed up.
constexpr int kCipherSuites[] = {
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256,
    0,
};
// mbedTLS's own order starts with secp521r1, the slowest.
constexpr mbedtls_ecp_group_id kGroups[] = {
    MBEDTLS_ECP_DP_SECP256R1,
    MBEDTLS_ECP_DP_CURVE25519,
    MBEDTLS_ECP_DP_SECP384R1,
    MBEDTLS_ECP_DP_NONE,
};
constexpr int kSignatureHashes[] = {MBEDTLS_MD_SHA256, MBEDTLS_MD_SHA384, MBEDTLS_MD_SHA512, MBEDTLS_MD_NONE};

// The settings both sides share; nothing when they cannot be made.
Outcome<std::shared_ptr<ConfigurationState>> Settle(int endpoint) {
  auto* generator = ProcessGenerator();
  if (!generator) return {{}, kNoRandomNumbers};
  auto state = std::make_shared<ConfigurationState>();
  auto* settings = state->settings.get();
  if (const int code = mbedtls_ssl_config_defaults(settings, endpoint, MBEDTLS_SSL_TRANSPORT_STREAM,
                                                   MBEDTLS_SSL_PRESET_DEFAULT);
      code != 0) {
    return {{}, "the TLS settings cannot be made: " + MbedtlsWords(code)};
  }
  mbedtls_ssl_conf_rng(settings, mbedtls_ctr_drbg_random, generator);
  mbedtls_ssl_conf_min_version(settings, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
  mbedtls_ssl_conf_max_version(settings, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
  mbedtls_ssl_conf_ciphersuites(settings, kCipherSuites);
  mbedtls_ssl_conf_curves(settings, kGroups);
  mbedtls_ssl_conf_sig_hashes(settings, kSignatureHashes);
  mbedtls_ssl_conf_renegotiation(settings, MBEDTLS_SSL_RENEGOTIATION_DISABLED);
  mbedtls_ssl_conf_legacy_renegotiation(settings, MBEDTLS_SSL_LEGACY_NO_RENEGOTIATION);
  mbedtls_ssl_conf_session_tickets(settings, MBEDTLS_SSL_SESSION_TICKETS_DISABLED);
  return {std::move(state), {}};
}

}  // namespace

Outcome<ServerConfiguration> ServerConfiguration::Make(const Credentials& credentials) {
  auto settled = Settle(MBEDTLS_SSL_IS_SERVER);
  if (!settled.made) return {{}, settled.problem};
  auto& state = *settled.made;
  state->credentials = credentials.state_;
  // Clients show no certificate: they prove themselves with the token.
  mbedtls_ssl_conf_authmode(state->settings.get(), MBEDTLS_SSL_VERIFY_NONE);
  if (const int code = mbedtls_ssl_conf_own_cert(state->settings.get(), state->credentials->certificate.get(),
                                                 state->credentials->key.get());
      code != 0) {
    return {{}, "the certificate cannot be used: " + MbedtlsWords(code)};
  }
  return {ServerConfiguration(std::move(state)), {}};
}

Outcome<ClientConfiguration> ClientConfiguration::Make(std::string_view pin) {
  if (!IsFingerprint(pin)) return {{}, "a pin is a certificate's SHA-256 fingerprint: 64 lower-case hex digits"};
  auto settled = Settle(MBEDTLS_SSL_IS_CLIENT);
  if (!settled.made) return {{}, settled.problem};
  auto& state = *settled.made;
  state->pin = pin;
  // The session checks the pin itself once the certificate has come: no
  // authority vouches for a device's certificate, and its dates mean nothing.
  mbedtls_ssl_conf_authmode(state->settings.get(), MBEDTLS_SSL_VERIFY_OPTIONAL);
  return {ClientConfiguration(std::move(state)), {}};
}

const std::string& ClientConfiguration::Pin() const { return state_->pin; }

}  // namespace marvox::tls
