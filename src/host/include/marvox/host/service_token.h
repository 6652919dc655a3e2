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

// A token read from its file, or why there is none usable.
struct TokenFile {
  std::optional<std::string> token;
  std::string problem;
};

// Creates the token file with a fresh token unless it exists.
TokenFile EnsureServiceToken(const std::filesystem::path& file);

// The token the file holds; refused when the file is missing, malformed, or
// open to others than its owner.
TokenFile ReadServiceToken(const std::filesystem::path& file);

// Whether presented equals expected, taking the same time wherever they
// differ.
bool TokensEqual(std::string_view expected, std::string_view presented);

}  // namespace marvox::host
