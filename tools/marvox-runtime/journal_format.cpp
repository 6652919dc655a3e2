#include "journal_format.h"

#include <charconv>
#include <sstream>

#include "marvox/text/utf16.h"

namespace marvox::standin {
namespace {

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool IsLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string Escaped(char16_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'%', kHex[unit >> 12], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    const auto end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

template <class Number>
std::optional<Number> ParseNumber(std::string_view word) {
  Number value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<JournalMessage> ParseMessage(const std::vector<std::string_view>& words) {
  if (words.size() != 4 && words.size() != 5) return std::nullopt;
  const auto number = ParseNumber<std::uint32_t>(words[1]);
  const auto wParam = ParseNumber<std::uint32_t>(words[2]);
  const auto lParam = ParseNumber<std::uint32_t>(words[3]);
  if (!number || !wParam || !lParam) return std::nullopt;
  JournalMessage message{words[0] == "sent", *number, *wParam, *lParam, std::nullopt};
  if (words.size() == 5) {
    message.taskName = UnescapeWord(words[4]);
    if (!message.taskName) return std::nullopt;
  }
  return message;
}

}  // namespace

std::string EscapeWord(std::u16string_view text) {
  std::string word;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsLead(unit) && i + 1 < text.size() && IsTrail(text[i + 1])) {
      word += text::ToUtf8(text.substr(i, 2)).value_or("");
      ++i;
    } else if (unit <= u' ' || unit == u'%' || unit == 0x7F || IsSurrogate(unit)) {
      word += Escaped(unit);
    } else {
      word += text::ToUtf8(text.substr(i, 1)).value_or("");
    }
  }
  return word;
}

std::optional<std::u16string> UnescapeWord(std::string_view word) {
  std::u16string text;
  std::size_t start = 0;
  while (start < word.size()) {
    const auto escape = std::min(word.find('%', start), word.size());
    const auto plain = text::FromUtf8(word.substr(start, escape - start));
    if (!plain) return std::nullopt;
    text += *plain;
    if (escape == word.size()) break;
    if (escape + 5 > word.size()) return std::nullopt;
    unsigned unit = 0;
    const auto digits = word.substr(escape + 1, 4);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, unit, 16);
    if (error != std::errc() || end != digits.data() + 4) return std::nullopt;
    text += static_cast<char16_t>(unit);
    start = escape + 5;
  }
  return text;
}

std::string MessageLine(const JournalMessage& message) {
  std::ostringstream line;
  line << (message.sent ? "sent " : "posted ") << message.number << ' ' << message.wParam << ' ' << message.lParam;
  if (message.taskName) line << ' ' << EscapeWord(*message.taskName);
  return line.str();
}

Journal ParseJournal(std::string_view text) {
  Journal journal;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const auto words = Words(text.substr(start, end - start));
    const auto& kind = words[0];
    const auto textAt = [&](std::size_t index) { return UnescapeWord(index < words.size() ? words[index] : "").value_or(u""); };
    if (kind == "start" && words.size() == 3) {
      journal.processId = ParseNumber<std::uint32_t>(words[1]).value_or(0);
      journal.program = textAt(2);
    } else if (kind == "command-line") {
      journal.hasCommandLine = true;
      journal.commandLine = textAt(1);
    } else if (kind == "task-started") {
      journal.startedTasks.push_back(textAt(1));
    } else if (kind == "window") {
      journal.windowClass = textAt(1);
    } else if (kind == "posted" || kind == "sent") {
      if (const auto message = ParseMessage(words)) journal.messages.push_back(*message);
    } else if (kind == "end") {
      journal.ended = true;
    }
  }
  return journal;
}

std::string AnswerLine(std::u16string_view name, std::int64_t answer) {
  return std::to_string(answer) + ' ' + EscapeWord(name) + '\n';
}

std::map<std::u16string, std::int64_t> ParseAnswers(std::string_view text) {
  std::map<std::u16string, std::int64_t> answers;
  std::size_t start = 0;
  for (std::size_t end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    const auto words = Words(text.substr(start, end - start));
    if (words.size() != 2) continue;
    const auto answer = ParseNumber<std::int64_t>(words[0]);
    const auto name = UnescapeWord(words[1]);
    if (answer && name) answers[*name] = *answer;
  }
  return answers;
}

}  // namespace marvox::standin
