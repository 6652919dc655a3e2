#include "replies.h"

#include <optional>

#include "bytes.h"
#include "marvox/text/little_endian.h"
#include "marvox/text/utf16.h"
#include "marvox/wire/constants.h"
#include "terminal_text.h"

namespace marvox::client {
namespace {

using wire::NAK_ALREADY_RUNNING, wire::NAK_LAUNCH_FAILED, wire::NAK_NOT_RUNNING, wire::REPLY_ACK, wire::REPLY_NAK;

bool Is(Reply reply, std::initializer_list<std::uint8_t> bytes) {
  return std::equal(reply.begin(), reply.end(), bytes.begin(), bytes.end());
}

Decoded Done(std::string words, nlohmann::json data = nlohmann::json::object()) {
  return {Outcome::Done, std::move(words), std::move(data)};
}

Decoded Negative(std::string words, nlohmann::json data = nlohmann::json::object()) {
  return {Outcome::Negative, std::move(words), std::move(data)};
}

Decoded Unexpected(Reply reply) {
  return {Outcome::Unexpected, "the reply is not one this call gives: " + tools::FormatHex(reply), {}};
}

std::int32_t Int32(Reply bytes) { return static_cast<std::int32_t>(text::ReadLe32(bytes.data())); }

// Text from the device; a unit that UTF-8 cannot carry shows as U+FFFD.
std::string Utf8(std::u16string_view units) {
  if (auto text = text::ToUtf8(units)) return *text;
  std::string text;
  for (const char16_t unit : units) text += text::ToUtf8(std::u16string_view(&unit, 1)).value_or("\xEF\xBF\xBD");
  return text;
}

// UTF-16 text that ends in exactly one zero unit and holds none before it.
std::optional<std::string> TerminatedText(Reply bytes) {
  if (bytes.size() % 2 != 0 || bytes.size() < 2) return std::nullopt;
  const auto units = text::FromUtf16Le(bytes, text::OddLastByte::Dropped);
  if (units.back() != 0 || units.find(u'\0') != units.size() - 1) return std::nullopt;
  return Utf8(std::u16string_view(units).substr(0, units.size() - 1));
}

// The runtime's answer byte means what the runtime says; 0 is also what the
// module answers when nothing could be asked.
Decoded TaskAnswer(Reply reply, const std::string& task, const std::string& doneWords,
                   const std::string& zeroWords) {
  if (reply.size() != 2 || reply[0] != REPLY_ACK) return Unexpected(reply);
  nlohmann::json data = {{"task", task}, {"answer", reply[1]}};
  if (reply[1] == 0) return Negative(zeroWords, data);
  return Done(doneWords + " (answer " + std::to_string(reply[1]) + ")", data);
}

std::string RegistryStatusWords(std::uint8_t digit, bool reading) {
  switch (digit) {
    case '1': return "the root key is not one of the four (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                     "HKEY_LOCAL_MACHINE, HKEY_USERS)";
    case '2': return reading ? "the key or the value does not exist, or the value is longer than 127 characters"
                             : "the key could not be created or opened, or the value could not be stored";
  }
  return {};
}

// The reply read as UTF-16LE text. An odd last byte is half a unit, which
// no text has: said so rather than left out.
std::string Utf16Words(Reply reply) {
  std::string words = tools::PrintableUtf16(reply);
  if (reply.size() % 2 != 0)
    words += " (malformed: an odd number of bytes; the last, " + tools::FormatHex(reply.last(1)) + ", is half a unit)";
  return words;
}

}  // namespace

Decoded DecodeRuntimeStatus(Reply reply) {
  if (Is(reply, {REPLY_ACK, 1})) return Done("the runtime is running", {{"running", true}});
  if (Is(reply, {REPLY_ACK, 0})) return Negative("the runtime is not running", {{"running", false}});
  return Unexpected(reply);
}

Decoded DecodeStopRuntime(Reply reply) {
  if (Is(reply, {REPLY_ACK})) return Done("asked the runtime to stop, if it runs");
  return Unexpected(reply);
}

Decoded DecodeReloadScreen(Reply reply) {
  if (Is(reply, {REPLY_ACK})) return Done("asked the runtime to reload its screen, if it runs");
  return Unexpected(reply);
}

Decoded DecodePostMessage(Reply reply) {
  if (Is(reply, {REPLY_ACK, 0})) return Done("the message was posted to the runtime", {{"posted", true}});
  if (Is(reply, {REPLY_NAK, NAK_NOT_RUNNING}))
    return Negative("the runtime is not running: nothing was posted", {{"posted", false}});
  return Unexpected(reply);
}

Decoded DecodeStartRuntime(Reply reply) {
  if (Is(reply, {REPLY_ACK})) return Done("the runtime was launched", {{"launched", true}});
  if (Is(reply, {REPLY_NAK, NAK_ALREADY_RUNNING}))
    return Negative("the runtime is already running: nothing was launched",
                    {{"launched", false}, {"reason", "already running"}});
  if (Is(reply, {REPLY_NAK, NAK_LAUNCH_FAILED}))
    return Negative("the runtime could not be launched: no runtime executable where it was looked for",
                    {{"launched", false}, {"reason", "launch failed"}});
  return Unexpected(reply);
}

Decoded DecodeStartTask(Reply reply, const std::string& task) {
  return TaskAnswer(reply, task, "task " + task + " was handed to the runtime, or the runtime was launched with it",
                    "task " + task + " was not started: the runtime answered 0, or it was not running and "
                    "could not be launched");
}

Decoded DecodeEndTask(Reply reply, const std::string& task) {
  return TaskAnswer(reply, task, "the runtime was asked to end task " + task,
                    "task " + task + " was not ended: the runtime answered 0, or it is not running");
}

Decoded DecodeCheckTasks(Reply reply, const std::vector<std::string>& tasks) {
  const std::size_t shown = std::min<std::size_t>(tasks.size(), 256);
  if (reply.size() != 2 + shown || reply[0] != REPLY_ACK || reply[1] != static_cast<std::uint8_t>(tasks.size()))
    return Unexpected(reply);
  nlohmann::json answers = nlohmann::json::array();
  std::string words;
  for (std::size_t i = 0; i < shown; ++i) {
    answers.push_back({{"task", tasks[i]}, {"answer", reply[2 + i]}});
    words += (i ? "\n" : "") + tasks[i] + ": " +
             (reply[2 + i] == 0 ? std::string("0 (not running, or the runtime is not running)")
                                : std::to_string(reply[2 + i]));
  }
  if (tasks.empty()) words = "no tasks were asked about";
  return Done(words, {{"tasks", answers}});
}

Decoded DecodeProfileText(Reply reply) {
  if (reply.size() < 6) return Unexpected(reply);
  const auto length = Int32(reply);
  const auto text = TerminatedText(reply.subspan(4));
  if (!text || length < 0 || reply.size() != 4 + 2 * (static_cast<std::size_t>(length) + 1)) return Unexpected(reply);
  return Done(tools::EscapedForTerminal(*text), {{"value", *text}, {"length", length}});
}

Decoded DecodeProfileNumber(Reply reply) {
  if (reply.size() != 4) return Unexpected(reply);
  return Done(std::to_string(Int32(reply)), {{"value", Int32(reply)}});
}

Decoded DecodeProfileWrite(Reply reply) {
  if (Is(reply, {1, 0, 0, 0})) return Done("the value was written", {{"written", true}});
  if (Is(reply, {0, 0, 0, 0}))
    return Negative("the value was not written: the section name is empty, or the file cannot be read, created "
                    "or replaced (another writer may hold it)",
                    {{"written", false}});
  return Unexpected(reply);
}

Decoded DecodeRegistryGet(Reply reply) {
  if (reply.size() < 4 || reply[0] != REPLY_ACK) return Unexpected(reply);
  const auto text = TerminatedText(reply.subspan(2));
  if (!text) return Unexpected(reply);
  const std::uint8_t digit = reply[1];
  if (digit == '0') return Done(tools::EscapedForTerminal(*text), {{"value", *text}, {"status", "0"}});
  if ((digit == '1' || digit == '2') && text->empty())
    return Negative(RegistryStatusWords(digit, true), {{"status", std::string(1, static_cast<char>(digit))}});
  return Unexpected(reply);
}

Decoded DecodeRegistrySet(Reply reply) {
  if (reply.size() != 2 || reply[0] != REPLY_ACK) return Unexpected(reply);
  const std::uint8_t digit = reply[1];
  if (digit == '0') return Done("the value was set", {{"status", "0"}});
  if (digit == '1' || digit == '2')
    return Negative(RegistryStatusWords(digit, false), {{"status", std::string(1, static_cast<char>(digit))}});
  return Unexpected(reply);
}

Decoded DecodeSaveRegistry(Reply reply) {
  if (Is(reply, {REPLY_ACK, '1'})) return Done("the registry was saved", {{"saved", true}});
  if (Is(reply, {REPLY_ACK, '0'}))
    return Negative("the registry was not saved: the path is empty, the device has no registry-copy function, "
                    "or the copy failed",
                    {{"saved", false}});
  return Unexpected(reply);
}

Decoded DecodeProcessor(Reply reply) {
  if (reply.empty() || reply[0] != REPLY_ACK || reply.back() != 0) return Unexpected(reply);
  std::vector<std::string> texts;
  std::string current;
  for (const auto byte : reply.subspan(1)) {
    if (byte == 0) {
      texts.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(byte);
    }
  }
  if (texts.size() != 4) return Unexpected(reply);
  const auto shown = [&](std::size_t text) { return tools::EscapedForTerminal(texts[text]); };
  const std::string system = texts[3].empty() ? "not Windows CE (no version text)" : shown(3);
  return Done("processor: " + shown(0) + "\ncode: " + shown(1) + "\ncharacter set: " + shown(2) +
                  "\noperating system: " + system,
              {{"processor", texts[0]}, {"code", texts[1]}, {"characterSet", texts[2]}, {"operatingSystem", texts[3]}});
}

Decoded DecodeLocale(Reply reply) {
  if (reply.size() < 3 || reply.size() > 12 || reply[0] != REPLY_ACK || reply.back() != 0) return Unexpected(reply);
  std::uint64_t locale = 0;
  for (const auto digit : reply.subspan(1, reply.size() - 2)) {
    if (digit < '0' || digit > '9') return Unexpected(reply);
    locale = locale * 10 + (digit - '0');
  }
  if (locale > 0xFFFFFFFFull) return Unexpected(reply);
  static constexpr std::pair<std::uint32_t, const char*> kLanguages[] = {
      {1031, "German (Germany)"},     {1033, "English (United States)"}, {1036, "French (France)"},
      {1040, "Italian (Italy)"},      {1041, "Japanese (Japan)"},        {1043, "Dutch (Netherlands)"},
      {1049, "Russian (Russia)"},     {1053, "Swedish (Sweden)"},        {2052, "Chinese (Simplified, PRC)"},
      {2057, "English (United Kingdom)"}, {3082, "Spanish (Spain)"},
  };
  std::string words = "locale " + std::to_string(locale);
  for (const auto& [id, language] : kLanguages) {
    if (id == locale) words += std::string(", ") + language;
  }
  return Done(words, {{"locale", locale}});
}

Decoded DecodeModuleVersion(Reply reply) {
  if (reply.size() != 4) return Unexpected(reply);
  return Done("module interface version " + std::to_string(Int32(reply)), {{"version", Int32(reply)}});
}

Decoded DecodeRegisterCom(Reply reply) {
  if (Is(reply, {REPLY_ACK, '1'})) return Done("the server registered itself", {{"registered", true}});
  if (Is(reply, {REPLY_ACK, 0}))
    return Negative("the server was not registered: the file is missing or not a .DLL, .EXE or .OCX, it cannot be "
                    "loaded, it has no DllRegisterServer, or its registration failed",
                    {{"registered", false}});
  return Unexpected(reply);
}

Decoded DecodeRaw(Reply reply) {
  return Done("reply " + std::to_string(reply.size()) + " bytes\n  hex:   " + tools::FormatHex(reply) +
                  "\n  8-bit: " + tools::PrintableBytes(reply) + "\n  utf16: " + Utf16Words(reply),
              {{"hex", tools::FormatHex(reply)}});
}

}  // namespace marvox::client
