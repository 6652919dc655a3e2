#include <windows.h>

#include <array>

#include "win32_platform.h"

namespace marvox::win32 {
namespace {

// What the system's ANSI code page makes of each byte on its own; a lead
// byte of a multi-byte code page, which means nothing alone, becomes U+FFFD.
std::array<char16_t, 256> ByteTable() {
  std::array<char16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    const char single = static_cast<char>(byte);
    wchar_t unit = 0;
    table[byte] = MultiByteToWideChar(CP_ACP, 0, &single, 1, &unit, 1) == 1 ? static_cast<char16_t>(unit) : u'\uFFFD';
  }
  return table;
}

}  // namespace

std::u16string Win32SystemInfo::DecodeCodePageText(std::span<const std::uint8_t> bytes) {
  static const std::array<char16_t, 256> kTable = ByteTable();
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = kTable[bytes[i]];
  return text;
}

}  // namespace marvox::win32
