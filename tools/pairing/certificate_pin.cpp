#include "certificate_pin.h"

#include "marvox/host/service_token.h"
#include "marvox/host_platform/secrets.h"

namespace marvox::pairing {

std::string PinLine(std::string_view fingerprint) {
  return std::string(host::kCertificatePinPrefix) + std::string(fingerprint);
}

bool WriteTokenFile(const std::filesystem::path& tokenFile, std::string_view token, std::string_view fingerprint) {
  return platform::ReplaceSecretFile(tokenFile, std::string(token) + "\n" + PinLine(fingerprint) + "\n");
}

std::optional<std::string> PinCertificate(const std::filesystem::path& tokenFile, std::string_view token,
                                          const std::optional<std::string>& pinned, std::string_view fingerprint) {
  if (pinned == fingerprint) return std::nullopt;
  if (WriteTokenFile(tokenFile, token, fingerprint)) return std::nullopt;
  return "cannot rewrite the token file " + tokenFile.string() + " with the line that pins the service's certificate (" +
         PinLine(fingerprint) + ")";
}

}  // namespace marvox::pairing
