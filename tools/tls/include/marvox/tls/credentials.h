#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "marvox/tls/outcome.h"

// The device service's credentials: a P-256 key and a self-signed
// certificate for it, kept as one PEM text. Clients trust the certificate by
// its SHA-256 fingerprint (the pin), not by its names or dates.
namespace marvox::tls {

inline constexpr std::size_t kFingerprintDigits = 64;

class CredentialsState;

class Credentials {
public:
  // The key, then its certificate. It holds the private key: never log it.
  const std::string& Pem() const;
  // The SHA-256 of the certificate's DER bytes, 64 lower-case hex digits.
  const std::string& Fingerprint() const;

private:
  explicit Credentials(std::shared_ptr<const CredentialsState> state) : state_(std::move(state)) {}
  friend Outcome<Credentials> LoadCredentials(std::string_view pem);
  friend class ServerConfiguration;

  std::shared_ptr<const CredentialsState> state_;
};

// A fresh key and a certificate for it that is valid from 2000 to 9999.
Outcome<Credentials> MakeCredentials();

// Credentials from their PEM text: one private key ("EC PRIVATE KEY" or
// "PRIVATE KEY", without passphrase) and one certificate, in either order,
// text between the blocks ignored. Refused, with the reason, when a block is
// missing, repeated, unreadable or of another kind, when the key is not a
// P-256 key, or when the certificate is not the key's.
Outcome<Credentials> LoadCredentials(std::string_view pem);

// Whether text is written as a fingerprint is: 64 lower-case hex digits.
bool IsFingerprint(std::string_view text);

}  // namespace marvox::tls
