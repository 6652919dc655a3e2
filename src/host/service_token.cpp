#include "marvox/host/service_token.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "marvox/host/secret_text.h"
#include "marvox/host_platform/secrets.h"

namespace marvox::host {
namespace {

// 64 lower-case hex digits: a token, or a SHA-256 digest.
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
  if (!token) return {std::nullopt, std::nullopt, "the system gave no secure random numbers for a token"};
  if (platform::CreateSecretFile(file, *token + "\n") == platform::SecretFileCreation::Failed)
    return {std::nullopt, std::nullopt, "cannot create the token file " + file.string()};
  return ReadServiceToken(file);
}

TokenFile ReadServiceToken(const std::filesystem::path& file) {
  const auto read = ReadSecretText(file, "token file", kMaxTokenFileBytes);
  const auto refused = [&](const std::string& why) { return TokenFile{std::nullopt, std::nullopt, why}; };
  if (!read.text) return refused(read.problem);
  return ParseServiceToken(*read.text, "the token file " + file.string());
}

TokenFile ParseServiceToken(std::string_view contents, const std::string& source) {
  const auto refused = [&](const std::string& why) { return TokenFile{std::nullopt, std::nullopt, source + why}; };
  std::vector<std::string_view> lines;
  for (std::string_view rest = contents; !rest.empty();) {
    auto line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  if (lines.empty() || !WellFormed(lines[0])) return refused(" does not hold a token of 64 hex digits");
  TokenFile found{std::string(lines[0]), std::nullopt, {}};
  const auto pin = std::find_if(lines.begin() + 1, lines.end(),
                                [](std::string_view line) { return line.starts_with(kCertificatePinPrefix); });
  if (pin != lines.end()) {
    const auto digest = pin->substr(kCertificatePinPrefix.size());
    if (!WellFormed(digest)) return refused(" pins a certificate without a SHA-256 digest of 64 lower-case hex digits");
    found.certificateSha256 = std::string(digest);
  }
  return found;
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
