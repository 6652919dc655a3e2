#include "key_file.h"

#include <fstream>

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
  std::error_code error;
  if (!std::filesystem::exists(keyFile, error)) return Refused(keyFile, "is missing");
  if (!platform::IsSecretFile(keyFile)) return Refused(keyFile, "is not a plain file that only its owner can read");
  std::ifstream in(keyFile, std::ios::binary);
  std::string pem(kMaxKeyFileBytes + 1, '\0');
  in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
  pem.resize(static_cast<std::size_t>(in.gcount()));
  if (pem.size() > kMaxKeyFileBytes) return Refused(keyFile, "is larger than a key file is");
  auto credentials = tls::LoadCredentials(pem);
  std::fill(pem.begin(), pem.end(), '\0');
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
