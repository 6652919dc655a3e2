#include "bridge_settings.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "client_credentials.h"
#include "marvox/host_platform/environment.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"

namespace marvox::bridge {
namespace {

constexpr std::string_view kSection = "bridge";
// As marvoxctl's --timeout: a far longer wait overflows the clock it is added to.
constexpr double kLongestTimeoutSeconds = 86400;

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool SameWord(std::string_view left, std::string_view right) {
  return text::EqualsIgnoreCase(text::FromAscii(left), text::FromAscii(right));
}

std::optional<std::string> AsUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) {
    const std::span afterMark(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
    // Half a unit at the end is no more text than an unpaired surrogate.
    if (afterMark.size() % 2 != 0) return std::nullopt;
    return text::ToUtf8(text::FromUtf16Le(afterMark, text::OddLastByte::Dropped));
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!text::FromUtf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

std::optional<std::uint16_t> Port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::chrono::milliseconds> Timeout(std::string_view text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0 && seconds <= kLongestTimeoutSeconds))
    return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

std::optional<bool> YesOrNo(std::string_view text) {
  for (const auto* yes : {"yes", "true", "on", "1"})
    if (SameWord(text, yes)) return true;
  for (const auto* no : {"no", "false", "off", "0"})
    if (SameWord(text, no)) return false;
  return std::nullopt;
}

std::filesystem::path PathOf(std::string_view utf8) { return std::filesystem::path(*text::FromUtf8(utf8)); }

// The setting of key to value; the problem in words when there is one.
std::optional<std::string> Apply(BridgeSettings& settings, std::string_view key, std::string_view value,
                                 const std::filesystem::path& folder) {
  if (SameWord(key, "host")) {
    if (value.empty()) return "the host is empty";
    settings.host = value;
  } else if (SameWord(key, "port")) {
    const auto port = Port(value);
    if (!port) return "the port " + std::string(value) + " is not a number from 1 to 65535";
    settings.port = *port;
  } else if (SameWord(key, "token-file")) {
    if (value.empty()) return "the token file is empty";
    settings.tokenFile = folder / PathOf(value);
  } else if (SameWord(key, "timeout")) {
    const auto timeout = Timeout(value);
    if (!timeout) return "the timeout " + std::string(value) + " is not a number of seconds from 0 to 86400";
    settings.timeout = *timeout;
  } else if (SameWord(key, "plain")) {
    const auto plain = YesOrNo(value);
    if (!plain) return "plain is " + std::string(value) + ", neither yes nor no";
    settings.plain = *plain;
  } else if (SameWord(key, "modules")) {
    for (std::size_t start = 0; start <= value.size();) {
      auto end = value.find_first_of(",;", start);
      if (end == std::string_view::npos) end = value.size();
      const auto name = Trimmed(value.substr(start, end - start));
      if (name.find_first_of("\\/") != std::string_view::npos)
        return "the module name " + std::string(name) + " is a path, not a file name";
      if (!name.empty()) settings.moduleNames.push_back(*text::FromUtf8(name));
      start = end + 1;
    }
  } else {
    return "there is no setting " + std::string(key);
  }
  return std::nullopt;
}

}  // namespace

SettingsOutcome ParseSettings(std::string_view fileBytes, const std::filesystem::path& folder,
                              const EnvironmentLookup& environment) {
  BridgeSettings settings;
  const auto text = AsUtf8(fileBytes);
  if (!text) return {std::nullopt, "the settings file is neither UTF-8 nor UTF-16 text"};
  bool inSection = false;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text->size(); ++lineNumber) {
    auto end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const auto line = Trimmed(std::string_view(*text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      inSection = line.back() == ']' && SameWord(Trimmed(line.substr(1, line.size() - 2)), kSection);
      continue;
    }
    if (!inSection) continue;
    const auto equals = line.find('=');
    const auto where = "line " + std::to_string(lineNumber + 1) + " of the settings file: ";
    if (equals == std::string_view::npos) return {std::nullopt, where + "no '=' in " + std::string(line)};
    if (const auto problem = Apply(settings, Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), folder))
      return {std::nullopt, where + *problem};
  }
  // The environment names paths as the process sees them.
  for (const auto& [variable, key] : {std::pair{"MARVOX_HOST", "host"}, std::pair{"MARVOX_PORT", "port"},
                                      std::pair{"MARVOX_TOKEN_FILE", "token-file"}, std::pair{"MARVOX_PLAIN", "plain"}}) {
    const auto value = environment(variable);
    if (!value) continue;
    if (const auto problem = Apply(settings, key, Trimmed(*value), {}))
      return {std::nullopt, std::string(variable) + ": " + *problem};
  }
  if (settings.plain) {
    if (const auto refusal = client::PlainRefusal(settings.host)) return {std::nullopt, "plain = yes: " + *refusal};
  }
  return {settings, {}};
}

std::filesystem::path SettingsFile() { return platform::UserSettingsFolder() / "bridge.ini"; }

SettingsOutcome LoadSettings() {
  const auto file = SettingsFile();
  std::string bytes;
  std::error_code missing;
  if (std::filesystem::exists(file, missing)) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof())
      return {std::nullopt, "cannot read the settings file " + text::ToUtf8(file.u16string()).value_or("bridge.ini")};
  }
  return ParseSettings(bytes, file.parent_path(), platform::EnvironmentVariable);
}

bool NamesTheModule(std::u16string_view dllPath, const std::vector<std::u16string>& accepted) {
  const auto separator = dllPath.find_last_of(u"\\/");
  const auto fileName = separator == std::u16string_view::npos ? dllPath : dllPath.substr(separator + 1);
  if (fileName.empty()) return false;
  for (const auto& name : accepted) {
    if (text::EqualsIgnoreCase(fileName, name)) return true;
  }
  return false;
}

}  // namespace marvox::bridge
