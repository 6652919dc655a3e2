#include "key_file.h"

#include "marvox/host/secret_text.h"
#include "marvox/host_platform/secrets.h"

namespace marvox::pairing {
namespace {

// A key and its certificate take about a kilobyte.
constexpr std::size_t kMaxKeyFileBytes = 16 * 1024;

tls::Outcome<tls::Credentials> Refused(const std::filesystem::path& keyFile, const std::string& why) {
  return {std::nullopt, "the key file " + keyFile.string() + " " + why};
}

}  // namespace

std::filesystem::path KeyFileBeside(const std::filesystem::path& tokenFile) {
  return std::filesystem::path(tokenFile).concat(".key");
}

tls::Outcome<tls::Credentials> ReadKeyFile(const std::filesystem::path& keyFile) {
  auto pem = host::ReadSecretText(keyFile, "key file", kMaxKeyFileBytes);
  if (!pem.text) return {std::nullopt, pem.problem};
  auto credentials = tls::LoadCredentials(*pem.text);
  std::fill(pem.text->begin(), pem.text->end(), '\0');
  if (!credentials.made) return Refused(keyFile, "cannot be used: " + credentials.problem);
  return credentials;
}

tls::Outcome<tls::Credentials> EnsureKeyFile(const std::filesystem::path& keyFile) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(keyFile, error))) return ReadKeyFile(keyFile);
  auto fresh = tls::MakeCredentials();
  if (!fresh.made) return {std::nullopt, "cannot make the service's key: " + fresh.problem};
  if (platform::CreateSecretFile(keyFile, fresh.made->Pem()) == platform::SecretFileCreation::Failed)
    return Refused(keyFile, "cannot be created");
  return ReadKeyFile(keyFile);
}

tls::Outcome<tls::Credentials> RenewKeyFile(const std::filesystem::path& keyFile) {
  auto fresh = tls::MakeCredentials();
  if (!fresh.made) return {std::nullopt, "cannot make the service's key: " + fresh.problem};
  if (!platform::ReplaceSecretFile(keyFile, fresh.made->Pem())) return Refused(keyFile, "cannot be replaced");
  return fresh;
}

}  // namespace marvox::pairing
