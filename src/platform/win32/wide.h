#pragma once
#include <string>
#include <string_view>

// The core's UTF-16 text is char16_t; the Win32 API's is wchar_t, of the same
// width on Windows. This is the one place where the two meet.
namespace marvox::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace marvox::win32
