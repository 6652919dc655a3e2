#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace marvox::frame {

// Appends text as UTF-16LE bytes, as replies and stored values carry it.
void AppendUtf16(std::vector<std::uint8_t>& bytes, std::u16string_view text);

}  // namespace marvox::frame
