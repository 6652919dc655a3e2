#include "sim_platform.h"

namespace marvox::sim {
namespace {

// Windows-1252, the simulated device's code page: Latin-1 but for 0x80 to
// 0x9F. The five bytes that code page leaves undefined map to the control
// units of the same value, as the device's own conversion maps them.
constexpr char16_t kFrom0x80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::u16string DeviceSystemInfo::DecodeCodePageText(std::span<const std::uint8_t> bytes) {
  std::u16string text(bytes.size(), u'\0');
  char16_t* into = text.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    into[i] = byte >= 0x80 && byte < 0xA0 ? kFrom0x80[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return text;
}

}  // namespace marvox::sim
