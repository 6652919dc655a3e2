#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "marvox/host/service_token.h"

namespace marvox::client {

// What a client shows the device service and checks of it: the device's
// token, and the fingerprint of its service's certificate (the pin), from
// the device's token file; no pin for a link in plain text.
struct ClientCredentials {
  std::string token;  // secret: never log or print it
  std::optional<std::string> pin;
};

struct CredentialsOutcome {
  std::optional<ClientCredentials> credentials;
  std::string problem;
};

// The credentials a token file's contents give a link inside TLS, which
// needs the file's pin, or in plain text (plain). The problem in words,
// saying how to mend it, when they give none; source names where they came
// from ("the token file ...").
CredentialsOutcome CredentialsFrom(const host::TokenFile& read, const std::string& source, bool plain);

// The same, of the token file read.
CredentialsOutcome ReadClientCredentials(const std::filesystem::path& tokenFile, bool plain);

// Whether host is this machine's loopback, where alone a client speaks plain
// text: an address of 127.0.0.0/8, ::1, or the name localhost. No name is
// looked up.
bool IsLoopbackHost(std::string_view host);

// Why a plain link to host is refused; nothing for a loopback host.
std::optional<std::string> PlainRefusal(std::string_view host);

}  // namespace marvox::client
