#include "bytes.h"

#include <cstdio>

#include "marvox/text/utf16.h"
#include "terminal_text.h"

namespace marvox::tools {
namespace {

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == ':' || text[i] == ',') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

std::string FormatHex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += pair;
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> EncodeFieldList(const std::vector<std::string>& fields) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto units = text::FromUtf8(fields[i]);
    if (!units) return std::nullopt;
    if (i > 0) bytes.insert(bytes.end(), {9, 0});
    text::AppendUtf16Le(bytes, *units);
  }
  return bytes;
}

std::string PrintableBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto byte : bytes) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
  return text;
}

std::string PrintableUtf16(std::span<const std::uint8_t> bytes) {
  const auto units = text::FromUtf16Le(bytes, text::OddLastByte::Dropped);
  if (const auto whole = text::ToUtf8(units)) return EscapedForTerminal(*whole);
  // A surrogate without its pair is no character: shown by its number.
  std::string text;
  char escaped[16];
  for (const char16_t unit : units) {
    if (const auto one = text::ToUtf8(std::u16string_view(&unit, 1))) {
      text += *one;
    } else {
      std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(unit));
      text += escaped;
    }
  }
  return EscapedForTerminal(text);
}

}  // namespace marvox::tools
