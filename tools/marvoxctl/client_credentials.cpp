#include "client_credentials.h"

#include <asio/ip/address.hpp>

#include "marvox/host/service_token.h"

namespace marvox::client {

CredentialsOutcome CredentialsFrom(const host::TokenFile& read, const std::string& source, bool plain) {
  if (!read.token) return {std::nullopt, read.problem};
  if (plain) return {ClientCredentials{*read.token, std::nullopt}, {}};
  if (!read.certificateSha256)
    return {std::nullopt,
            source + " holds no line that pins the service's certificate (" +
                std::string(host::kCertificatePinPrefix) +
                "...): copy the device's token file again (its service adds the line as it starts, and marvox-device "
                "fingerprint prints it); only a service started with --plain on this machine is spoken to without "
                "it, in plain text (--plain, MARVOX_PLAIN=1, or plain = yes in bridge.ini)"};
  return {ClientCredentials{*read.token, read.certificateSha256}, {}};
}

CredentialsOutcome ReadClientCredentials(const std::filesystem::path& tokenFile, bool plain) {
  return CredentialsFrom(host::ReadServiceToken(tokenFile), "the token file " + tokenFile.string(), plain);
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  asio::error_code notAnAddress;
  const auto address = asio::ip::make_address(std::string(host), notAnAddress);
  return !notAnAddress && address.is_loopback();
}

std::optional<std::string> PlainRefusal(std::string_view host) {
  if (IsLoopbackHost(host)) return std::nullopt;
  return "plain text is spoken to this machine's loopback only (127.0.0.1, ::1, localhost), where no other machine "
         "can read the token; " +
         std::string(host) + " is not it: leave out plain text and speak TLS";
}

}  // namespace marvox::client
