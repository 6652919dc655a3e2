#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marvox::host {

// The text of a small secret file of this user's (a token file, the
// service's key file), read through one open file that is no link and that
// no one else may read; or the problem in words, naming the file as what
// (such as "token file").
struct SecretText {
  std::optional<std::string> text;
  std::string problem;
};

SecretText ReadSecretText(const std::filesystem::path& file, std::string_view what, std::size_t maxBytes);

}  // namespace marvox::host
