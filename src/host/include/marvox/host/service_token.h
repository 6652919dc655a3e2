#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The secret a desktop client must show the device service: 32 random bytes
// written as 64 lower-case hex digits, kept in a file only its owner can read.
// It is created with the device, never printed or logged, and compared in
// constant time.
namespace marvox::host {

inline constexpr std::size_t kServiceTokenDigits = 64;

// A fresh token (also the dashboard's key); nothing when the system gives no
// secure random numbers.
std::optional<std::string> FreshToken();

// The token file of the device this process is on (see
// platform::ServiceStateFolder).
std::filesystem::path DefaultServiceTokenFile();

// A token file is read only up to this size: a token and a few lines.
inline constexpr std::size_t kMaxTokenFileBytes = 4096;

// The line of a token file that pins the service's certificate: this, then
// the certificate's SHA-256 digest in 64 lower-case hex digits.
inline constexpr std::string_view kCertificatePinPrefix = "certificate sha256 ";

// A token read from its file, or why there is none usable.
struct TokenFile {
  std::optional<std::string> token;
  // The service's certificate digest (64 lower-case hex digits) when the
  // file pins one.
  std::optional<std::string> certificateSha256;
  std::string problem;
};

// Creates the token file with a fresh token unless it exists.
TokenFile EnsureServiceToken(const std::filesystem::path& file);

// The token the file holds (its first line) and the certificate it pins
// (its first line that starts with kCertificatePinPrefix; other lines are
// left alone); refused when the file is missing, malformed, larger than
// kMaxTokenFileBytes, a symbolic link, not a plain file, not the user's own
// or open to others.
TokenFile ReadServiceToken(const std::filesystem::path& file);

// The token and pin of a token file's contents that came another way, such
// as on standard input; source names where they came from in the problem.
TokenFile ParseServiceToken(std::string_view contents, const std::string& source);

// Whether presented equals expected, taking the same time wherever they
// differ.
bool TokensEqual(std::string_view expected, std::string_view presented);

}  // namespace marvox::host
