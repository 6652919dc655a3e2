#include "marvox/host/service_token.h"

#include <array>
#include <fstream>
#include <sstream>

#include "marvox/host_platform/secrets.h"

namespace marvox::host {
namespace {

bool WellFormed(std::string_view token) {
  if (token.size() != kServiceTokenDigits) return false;
  for (const char digit : token) {
    if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> FreshToken() {
  std::array<std::uint8_t, kServiceTokenDigits / 2> bytes{};
  if (!platform::FillSecureRandom(bytes)) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const auto byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 0xF];
  }
  return token;
}

std::filesystem::path DefaultServiceTokenFile() { return platform::ServiceStateFolder() / "service.token"; }

TokenFile EnsureServiceToken(const std::filesystem::path& file) {
  const auto token = FreshToken();
  if (!token) return {std::nullopt, "the system gave no secure random numbers for a token"};
  if (platform::CreateSecretFile(file, *token + "\n") == platform::SecretFileCreation::Failed)
    return {std::nullopt, "cannot create the token file " + file.string()};
  return ReadServiceToken(file);
}

TokenFile ReadServiceToken(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return {std::nullopt, "there is no token file " + file.string()};
  if (!platform::IsSecretFile(file))
    return {std::nullopt, "the token file " + file.string() + " is not a plain file that only its owner can read"};
  std::ifstream in(file, std::ios::binary);
  std::string token;
  std::getline(in, token);
  if (!token.empty() && token.back() == '\r') token.pop_back();
  if (!in || !WellFormed(token))
    return {std::nullopt, "the token file " + file.string() + " does not hold a token of 64 hex digits"};
  return {token, {}};
}

bool TokensEqual(std::string_view expected, std::string_view presented) {
  // Every byte of the expected token is looked at, whatever was presented.
  volatile unsigned difference = expected.size() == presented.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char other = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    difference = difference | (static_cast<unsigned char>(expected[i]) ^ other);
  }
  return difference == 0;
}

}  // namespace marvox::host
