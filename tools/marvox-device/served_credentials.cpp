#include "served_credentials.h"

#include "marvox/host/service_token.h"
#include "service_pairing.h"

namespace marvox::service {

tls::Outcome<ServiceCredentials> ReadCredentials(const CredentialFiles& files, bool makeMissing) {
  if (files.plain) {
    const auto token =
        makeMissing ? host::EnsureServiceToken(files.tokenFile) : host::ReadServiceToken(files.tokenFile);
    if (!token.token) return {std::nullopt, token.problem};
    return {ServiceCredentials{*token.token, std::nullopt, {}, 0}, {}};
  }
  auto pairing = makeMissing ? pairing::EnsurePairing(files.tokenFile, files.keyFile)
                             : pairing::ReadPairing(files.tokenFile, files.keyFile);
  if (!pairing.made) return {std::nullopt, pairing.problem};
  auto settings = tls::ServerConfiguration::Make(pairing.made->credentials);
  if (!settings.made) return {std::nullopt, "cannot serve TLS: " + settings.problem};
  return {ServiceCredentials{std::move(pairing.made->token), std::move(settings.made),
                             pairing.made->credentials.Fingerprint(), 0},
          {}};
}

}  // namespace marvox::service
