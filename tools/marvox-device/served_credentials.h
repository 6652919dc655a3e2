#pragma once
#include <filesystem>

#include "connection.h"
#include "marvox/tls/outcome.h"

namespace marvox::service {

// Where a service's credentials come from: its token file, and unless it is
// plain its key file, whose certificate the token file pins.
struct CredentialFiles {
  std::filesystem::path tokenFile;
  std::filesystem::path keyFile;
  bool plain = false;
};

// The credentials the files hold, with the TLS settings made from the key.
// As the service starts (makeMissing), a missing token or key file is made
// and a token file without the right pin given it; a running service only
// mends the pin.
tls::Outcome<ServiceCredentials> ReadCredentials(const CredentialFiles& files, bool makeMissing);

}  // namespace marvox::service
