#include <windows.h>

#include "marvox/desktop/debugger.h"
#include "marvox/text/utf16.h"
#include "wide.h"

namespace marvox::desktop {

void WriteDebuggerLine(std::string_view line) {
  const auto units = text::FromUtf8(line).value_or(u"(a line that is not UTF-8)");
  OutputDebugStringW((win32::Wide(units) + L"\n").c_str());
}

}  // namespace marvox::desktop
