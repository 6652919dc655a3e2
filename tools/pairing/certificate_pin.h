#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The token file's second line, which pins the service's certificate:
// copied to a desktop with the token, it is all a client needs to know that
// it speaks to this service.
namespace marvox::pairing {

// "certificate sha256 " and the fingerprint.
std::string PinLine(std::string_view fingerprint);

// Writes the token file anew, owner-only and in one step: the token, then
// the line that pins fingerprint. False when it cannot be replaced.
bool WriteTokenFile(const std::filesystem::path& tokenFile, std::string_view token, std::string_view fingerprint);

// Gives the token file that holds token, and pins the certificate pinned
// (if any), the line that pins fingerprint instead; a file that pins it
// already is left untouched. The problem in words when the file cannot be
// rewritten.
std::optional<std::string> PinCertificate(const std::filesystem::path& tokenFile, std::string_view token,
                                          const std::optional<std::string>& pinned, std::string_view fingerprint);

}  // namespace marvox::pairing
