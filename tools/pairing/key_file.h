#pragma once
#include <filesystem>

#include "marvox/tls/credentials.h"

// The device service's key file: its P-256 key and self-signed certificate
// as one PEM text (tls::Credentials), only its owner may read it.
namespace marvox::pairing {

// Where the key of the service that uses tokenFile is kept by default: beside
// it, as <token-file>.key.
std::filesystem::path KeyFileBeside(const std::filesystem::path& tokenFile);

// The credentials the key file holds; refused, saying why, when it is
// missing, a link, open to others, larger than a key file is, or does not
// hold a key and its certificate.
tls::Outcome<tls::Credentials> ReadKeyFile(const std::filesystem::path& keyFile);

// The same, made first with fresh credentials when the file is missing: it
// appears whole or not at all, and of two makers at once both take the
// first's.
tls::Outcome<tls::Credentials> EnsureKeyFile(const std::filesystem::path& keyFile);

// Fresh credentials in place of the file's, replaced in one step.
tls::Outcome<tls::Credentials> RenewKeyFile(const std::filesystem::path& keyFile);

}  // namespace marvox::pairing
