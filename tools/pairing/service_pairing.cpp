#include "service_pairing.h"

#include "certificate_pin.h"
#include "key_file.h"
#include "marvox/host/service_token.h"

namespace marvox::pairing {
namespace {

// The token file's token and the credentials, the file made to pin them.
tls::Outcome<Pairing> Pinned(const std::filesystem::path& tokenFile, const host::TokenFile& token,
                             tls::Outcome<tls::Credentials> credentials) {
  if (!token.token) return {std::nullopt, token.problem};
  if (!credentials.made) return {std::nullopt, credentials.problem};
  if (const auto problem =
          PinCertificate(tokenFile, *token.token, token.certificateSha256, credentials.made->Fingerprint()))
    return {std::nullopt, *problem};
  return {Pairing{*token.token, std::move(*credentials.made)}, {}};
}

}  // namespace

tls::Outcome<Pairing> EnsurePairing(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile) {
  const auto token = host::EnsureServiceToken(tokenFile);
  if (!token.token) return {std::nullopt, token.problem};
  return Pinned(tokenFile, token, EnsureKeyFile(keyFile));
}

tls::Outcome<Pairing> ReadPairing(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile) {
  const auto token = host::ReadServiceToken(tokenFile);
  if (!token.token) return {std::nullopt, token.problem};
  return Pinned(tokenFile, token, ReadKeyFile(keyFile));
}

tls::Outcome<Pairing> RenewPairing(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile,
                                   bool newCertificate) {
  auto credentials = newCertificate ? RenewKeyFile(keyFile) : EnsureKeyFile(keyFile);
  if (!credentials.made) return {std::nullopt, credentials.problem};
  const auto token = host::FreshToken();
  if (!token) return {std::nullopt, "the system gave no secure random numbers for a token"};
  if (!WriteTokenFile(tokenFile, *token, credentials.made->Fingerprint()))
    return {std::nullopt, "cannot replace the token file " + tokenFile.string()};
  return {Pairing{*token, std::move(*credentials.made)}, {}};
}

}  // namespace marvox::pairing
