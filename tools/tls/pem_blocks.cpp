#include "pem_blocks.h"

#include <optional>

namespace marvox::tls {
namespace {

constexpr std::string_view kDashes = "-----";

// The label of a line "-----BEGIN label-----" (or END), if it is one.
std::optional<std::string_view> Label(std::string_view line, std::string_view word) {
  const auto prefix = std::string(kDashes) + std::string(word) + " ";
  if (!line.starts_with(prefix) || !line.ends_with(kDashes) || line.size() < prefix.size() + kDashes.size()) {
    return std::nullopt;
  }
  return line.substr(prefix.size(), line.size() - prefix.size() - kDashes.size());
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

PemBlocks SplitPem(std::string_view text) {
  PemBlocks split;
  std::optional<PemBlock> open;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = WithoutLineEnd(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const auto begins = Label(line, "BEGIN")) {
      if (open) return {{}, "the PEM block \"" + open->label + "\" is not ended before the next one begins"};
      open = PemBlock{std::string(*begins), {}};
    }
    if (!open) {
      if (Label(line, "END")) return {{}, "a PEM block ends that never began (\"" + std::string(line) + "\")"};
      continue;
    }
    open->text.append(line).push_back('\n');
    if (const auto ends = Label(line, "END")) {
      if (*ends != open->label) {
        return {{}, "the PEM block \"" + open->label + "\" ends as \"" + std::string(*ends) + "\""};
      }
      split.blocks.push_back(std::move(*open));
      open.reset();
    }
  }
  if (open) return {{}, "the PEM block \"" + open->label + "\" is not ended"};
  return split;
}

}  // namespace marvox::tls
