#pragma once
#include <filesystem>
#include <ostream>

namespace marvox::service {

// marvox-device fingerprint: the token file's line that pins the key file's
// certificate, as it is written there. Exit status 0, or 1 when the key file
// cannot be read.
int RunFingerprint(const std::filesystem::path& keyFile, std::ostream& out, std::ostream& err);

// marvox-device token renew: a fresh token (with newCertificate, a fresh key
// and certificate too) in place of the files', which a running service takes
// from its next connection on. Exit status 0, or 1 when the files cannot be
// written.
int RunTokenRenew(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile, bool newCertificate,
                  std::ostream& out, std::ostream& err);

}  // namespace marvox::service
