#include "pairing_commands.h"

#include "certificate_pin.h"
#include "key_file.h"
#include "service_pairing.h"

namespace marvox::service {

int RunFingerprint(const std::filesystem::path& keyFile, std::ostream& out, std::ostream& err) {
  const auto credentials = pairing::ReadKeyFile(keyFile);
  if (!credentials.made) {
    err << "marvox-device: " << credentials.problem << " (the service makes it as it first starts)\n";
    return 1;
  }
  out << pairing::PinLine(credentials.made->Fingerprint()) << "\n";
  return 0;
}

int RunTokenRenew(const std::filesystem::path& tokenFile, const std::filesystem::path& keyFile, bool newCertificate,
                  std::ostream& out, std::ostream& err) {
  const auto renewed = pairing::RenewPairing(tokenFile, keyFile, newCertificate);
  if (!renewed.made) {
    err << "marvox-device: " << renewed.problem << "\n";
    return 1;
  }
  out << "the token file " << tokenFile.string() << " holds a new token"
      << (newCertificate ? " and pins the new certificate of " + keyFile.string() : std::string()) << ":\n  "
      << pairing::PinLine(renewed.made->credentials.Fingerprint())
      << "\nA running service takes it from its next connection on. Copy the token file to every desktop again:"
         " the old token is refused.\n";
  return 0;
}

}  // namespace marvox::service
