#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "marvox/text/utf16.h"
#include "wide.h"

// Command lines of the desktop: the program and its words, each quoted so
// that the usual splitting gives it back unchanged.
namespace marvox::win32 {

inline std::wstring QuotedWord(const std::wstring& word) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t unit : word) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(unit == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += unit;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// Arguments are UTF-8.
inline std::wstring CommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring line = QuotedWord(program.wstring());
  for (const auto& argument : arguments) line += L" " + QuotedWord(Wide(text::FromUtf8(argument).value_or(u"")));
  return line;
}

}  // namespace marvox::win32
