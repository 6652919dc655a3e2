#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stand-in runtime's files, written by the runtime and read back by
// tests and the demonstration. Both are UTF-8 lines of words separated by
// single blanks; a word that holds text writes every unit up to the blank,
// the percent sign, DEL and unpaired surrogates as % and four hex digits.
//
// Journal lines, in the order things happened:
//   start PID PROGRAM
//   command-line TEXT | no-command-line
//   task-started NAME                        (from "/start:NAME")
//   window CLASS | window-failed | no-task-mapping
//   posted|sent NUMBER WPARAM LPARAM [NAME]  (NAME: the task name read for 1037)
//   end
//
// Answers file lines, fixing the answer to task requests for a name:
//   ANSWER NAME
namespace marvox::standin {

std::string EscapeWord(std::u16string_view text);
// Nothing when the word is not one that EscapeWord makes.
std::optional<std::u16string> UnescapeWord(std::string_view word);

struct JournalMessage {
  bool sent = false;
  std::uint32_t number = 0, wParam = 0, lParam = 0;
  std::optional<std::u16string> taskName;
  bool operator==(const JournalMessage&) const = default;
};

std::string MessageLine(const JournalMessage& message);

struct Journal {
  std::uint32_t processId = 0;
  std::u16string program;
  bool hasCommandLine = false;
  std::u16string commandLine;
  std::vector<std::u16string> startedTasks;
  std::optional<std::u16string> windowClass;
  std::vector<JournalMessage> messages;
  bool ended = false;
};

// Complete lines only: a runtime may be writing the last one.
Journal ParseJournal(std::string_view text);

std::string AnswerLine(std::u16string_view name, std::int64_t answer);
std::map<std::u16string, std::int64_t> ParseAnswers(std::string_view text);

}  // namespace marvox::standin
