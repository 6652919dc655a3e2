#include "profile_read.h"

#include <optional>
#include <vector>

#include "call/decimal.h"
#include "marvox/text/letter_case.h"
#include "profile_format.h"
#include "zel_stdio_file.h"
#include "marvox/text/utf16.h"

namespace marvox::profile {
namespace {

constexpr std::size_t kLongestValue = 255;
constexpr std::size_t kMostDigits = 15;

// The text after the "=" of the first line of the first matching section
// whose key matches, or nothing. Lines come in parts of at most 1023
// characters and are trimmed; inside the section empty lines, comments and
// lines without "=" are passed over, and the next header ends it. Only lines
// that may be a header, and the lines of the section, are decoded.
std::optional<std::u16string> FindEntry(Platform& platform, std::u16string_view section, std::u16string_view key,
                                        const std::u16string& path) {
  if (section.size() > kLongestSectionName) return std::nullopt;
  CZelStdioFile file(platform);
  if (!file.Open(path.c_str(), kOpenForReading)) return std::nullopt;
  const auto header = HeaderOf(section);
  CZelStdioFile::Piece line;
  bool atLineStart = true;
  do {
    // Lines that are plainly not the header need no piece of their own.
    if (atLineStart) file.PassLinesBefore(header, kLookupLineChars);
    if (!file.ReadPiece(kLookupLineChars, line)) return std::nullopt;
    atLineStart = line.EndsLine();
  } while (line.FirstSignificant() != u'[' || !text::EqualsIgnoreCase(TrimmedView(line.Text()), header));
  for (;;) {
    if (!file.ReadPiece(kLookupLineChars, line)) return std::nullopt;
    const char16_t first = line.FirstSignificant();
    if (first == u'[') return std::nullopt;
    if (first == 0 || first == u';') continue;
    const auto trimmed = TrimmedView(line.Text());
    const auto equals = trimmed.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    if (text::EqualsIgnoreCase(TrimmedView(trimmed.substr(0, equals)), key)) {
      return std::u16string(trimmed.substr(equals + 1));
    }
  }
}

std::u16string DefaultText(std::u16string_view defaultText) {
  return std::u16string(defaultText.substr(0, kLongestValue));
}

}  // namespace

std::u16string LookUpString(Platform& platform, std::u16string_view section, std::u16string_view key,
                            std::u16string_view defaultText, const std::u16string& file) {
  const auto rest = FindEntry(platform, section, key, file);
  if (!rest) return DefaultText(defaultText);
  return Trimmed(std::u16string_view(*rest).substr(0, std::min(rest->find(u';'), kLongestValue)));
}

std::int32_t LookUpInteger(Platform& platform, std::u16string_view section, std::u16string_view key,
                           std::int32_t defaultValue, const std::u16string& file) {
  const auto rest = FindEntry(platform, section, key, file);
  if (!rest || rest->empty()) return defaultValue;
  std::size_t digits = 0;
  while (digits < rest->size() && digits < kMostDigits && (*rest)[digits] >= u'0' && (*rest)[digits] <= u'9') ++digits;
  return call::ParseDecimal(std::u16string_view(*rest).substr(0, digits));
}

void CeMyGetPrivateProfileString(Platform& platform, call::Request request, call::ReplySlot reply) {
  const auto fields = TakeProfileRequest(platform, request);
  std::u16string value;
  try {
    value = LookUpString(platform, fields.section, fields.key, fields.third, fields.file);
  } catch (const std::exception&) {
    // A read error in the file (its object closed it on the way out), or
    // memory running out: the default, as when the file cannot be opened.
    value = DefaultText(fields.third);
  }
  std::vector<std::uint8_t> bytes;
  AppendInt32(bytes, static_cast<std::int32_t>(value.size()));
  text::AppendUtf16Le(bytes, value + u'\0');
  call::SendReply(platform, reply, bytes);
}

void CeMyGetPrivateProfileInt(Platform& platform, call::Request request, call::ReplySlot reply) {
  const auto fields = TakeProfileRequest(platform, request);
  const std::int32_t defaultValue = call::ParseDecimal(fields.third);
  std::int32_t value = defaultValue;
  try {
    value = LookUpInteger(platform, fields.section, fields.key, defaultValue, fields.file);
  } catch (const std::exception&) {
    // As for the string: the default.
  }
  std::vector<std::uint8_t> bytes;
  AppendInt32(bytes, value);
  call::SendReply(platform, reply, bytes);
}

}  // namespace marvox::profile
