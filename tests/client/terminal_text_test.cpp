#include "terminal_text.h"

#include <gtest/gtest.h>

namespace marvox::tools {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string shown;
};

class TerminalTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalTextTest, ShowsControlsAndBrokenBytesByTheirNumbers) {
  EXPECT_EQ(EscapedForTerminal(GetParam().text), GetParam().shown);
  // Escaped text is shown as it is.
  EXPECT_EQ(EscapedForTerminal(GetParam().shown), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TerminalTextTest,
    ::testing::ValuesIn(std::vector<EscapeCase>{
        {"PlainTextAndBackslashes", "\\Panel\\BIN\\Marvox.EXE", "\\Panel\\BIN\\Marvox.EXE"},
        {"LettersOfOtherScripts", "Zähler 温度 \xF0\x9F\x94\xA5", "Zähler 温度 \xF0\x9F\x94\xA5"},
        {"C0Controls", std::string("a\0b\x1B[2J\r\n\t\x07", 11), "a\\x00b\\x1B[2J\\x0D\\x0A\\x09\\x07"},
        {"Delete", "a\x7F", "a\\x7F"},
        {"C1Controls", "\xC2\x80 \xC2\x9B \xC2\x9F \xC2\xA0", "\\u{80} \\u{9B} \\u{9F} \xC2\xA0"},
        {"BidirectionalControls", "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9",
         "\\u{61C}\\u{200E}\\u{200F}\\u{202A}\\u{202E}\\u{2066}\\u{2069}"},
        {"BytesThatAreNotUtf8", "\xFF\x80 \xC3 \xE2\x82", "\\xFF\\x80 \\xC3 \\xE2\\x82"},
        {"OverlongAndSurrogateForms", "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80",
         "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvox::tools
