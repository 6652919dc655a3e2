#include "marvox/host/secret_text.h"

#include "marvox/host_platform/secrets.h"

namespace marvox::host {

SecretText ReadSecretText(const std::filesystem::path& file, std::string_view what, std::size_t maxBytes) {
  auto read = platform::ReadSecretFile(file, maxBytes);
  const auto named = std::string(what) + " " + file.string();
  const auto refused = [](std::string why) { return SecretText{std::nullopt, std::move(why)}; };
  switch (read.reading) {
    case platform::FileReading::Read: return {std::move(read.contents), {}};
    case platform::FileReading::Missing: return refused("there is no " + named);
    case platform::FileReading::NotPlainFile:
    case platform::FileReading::NotPrivate:
      return refused("the " + named + " is not a plain file that only its owner can read");
    case platform::FileReading::TooLarge:
      return refused("the " + named + " is larger than a " + std::string(what) + " is (" + std::to_string(maxBytes) +
                     " bytes)");
    case platform::FileReading::Unreadable: break;
  }
  return refused("cannot read the " + named);
}

}  // namespace marvox::host
