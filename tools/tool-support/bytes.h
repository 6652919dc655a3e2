#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Request and reply bytes as people type and read them.
namespace marvox::tools {

// Hex digits, pairs optionally separated by blanks; nothing when malformed.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);
std::string FormatHex(std::span<const std::uint8_t> bytes);

// UTF-8 fields joined with TABs, as UTF-16LE bytes; nothing for malformed UTF-8.
std::optional<std::vector<std::uint8_t>> EncodeFieldList(const std::vector<std::string>& fields);

// The bytes as 8-bit text, with a dot for each byte that is not printable.
std::string PrintableBytes(std::span<const std::uint8_t> bytes);

// The bytes as UTF-16LE text (an odd last byte left out), escaped for the
// terminal (see EscapedForTerminal); a surrogate without its pair shows as
// \u{DXXX}.
std::string PrintableUtf16(std::span<const std::uint8_t> bytes);

}  // namespace marvox::tools
