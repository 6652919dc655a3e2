#pragma once
#include <string>
#include <string_view>

namespace marvox::tools {

// Text from a device or an inventory as words output shows it on a terminal:
// controls (C0, DEL, C1), bidirectional controls and bytes that are not UTF-8
// are written as \xHH (a byte) or \u{HHHH} (a character), so that no text
// moves the cursor, ends a line, sets the terminal's title or reorders what
// follows. Backslashes stay as they are (device paths hold them), so the
// words are not reversible: --json gives the exact text. Escaping escaped
// text changes nothing.
std::string EscapedForTerminal(std::string_view text);

}  // namespace marvox::tools
