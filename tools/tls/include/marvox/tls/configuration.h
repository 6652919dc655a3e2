#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "marvox/tls/credentials.h"
#include "marvox/tls/outcome.h"

// The settings that every session of one side shares: made once per process,
// then used by any number of sessions on any threads at once. Both sides
// speak TLS 1.2 only, with ECDHE key exchange signed by ECDSA and AEAD
// ciphers only (AES-GCM, ChaCha20-Poly1305), P-256 first among the groups,
// no renegotiation, no compression and no session tickets.
namespace marvox::tls {

class ConfigurationState;

// The device service's side: it shows the credentials' certificate.
class ServerConfiguration {
public:
  static Outcome<ServerConfiguration> Make(const Credentials& credentials);

private:
  explicit ServerConfiguration(std::shared_ptr<const ConfigurationState> state) : state_(std::move(state)) {}
  friend class Session;

  std::shared_ptr<const ConfigurationState> state_;
};

// A client's side: it trusts the one certificate whose fingerprint is the
// pin, whatever its names and dates, and checks it as soon as the server's
// Certificate message arrives, before its own key exchange.
class ClientConfiguration {
public:
  // Refused when pin is not a fingerprint (see IsFingerprint).
  static Outcome<ClientConfiguration> Make(std::string_view pin);

  const std::string& Pin() const;

private:
  explicit ClientConfiguration(std::shared_ptr<const ConfigurationState> state) : state_(std::move(state)) {}
  friend class Session;

  std::shared_ptr<const ConfigurationState> state_;
};

}  // namespace marvox::tls
