#pragma once
#include <filesystem>
#include <string>

#include "marvox/tls/credentials.h"

// The device service's side of the pairing: its token and its credentials,
// with the token file pinning the credentials' certificate.
namespace marvox::pairing {

struct Pairing {
  std::string token;  // secret: never log it
  tls::Credentials credentials;
};

// For the service as it starts and for marvox-sim create: the token file and
// the key file, each made when missing, and the token file given the line
// that pins the key's certificate when it lacks it or pins another.
tls::Outcome<Pairing> EnsurePairing(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile);

// For a running service that noticed a change of its files: the same, but
// nothing is made anew.
tls::Outcome<Pairing> ReadPairing(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile);

// A fresh token (with newCertificate, fresh credentials too), written over
// the files in one step each, the key file first.
tls::Outcome<Pairing> RenewPairing(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile,
                                   bool newCertificate);

}  // namespace marvox::pairing
