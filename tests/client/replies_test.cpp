#include "replies.h"

#include <gtest/gtest.h>

#include <functional>

#include "module_calls.h"

namespace marvox::client {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Utf16;

struct ReplyCase {
  const char* name;
  std::function<Decoded(Reply)> decode;
  Bytes reply;
  Outcome outcome;
  const char* words;     // a part of the words
  nlohmann::json data;   // entries the data must hold
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, IsDecodedIntoWordsAndData) {
  const auto decoded = GetParam().decode(GetParam().reply);
  EXPECT_EQ(decoded.outcome, GetParam().outcome) << decoded.words;
  EXPECT_NE(decoded.words.find(GetParam().words), std::string::npos) << decoded.words;
  for (const auto& [key, value] : GetParam().data.items()) EXPECT_EQ(decoded.data[key], value) << key;
}

const auto kStartTask = [](Reply reply) { return DecodeStartTask(reply, "Pump"); };
const auto kEndTask = [](Reply reply) { return DecodeEndTask(reply, "Pump"); };
const auto kCheckTwo = [](Reply reply) { return DecodeCheckTasks(reply, {"A", "B"}); };
using nlohmann::json;

INSTANTIATE_TEST_SUITE_P(
    Calls, ReplyTest,
    ::testing::ValuesIn(std::vector<ReplyCase>{
        {"StatusRunning", DecodeRuntimeStatus, {6, 1}, Outcome::Done, "the runtime is running", {{"running", true}}},
        {"StatusNotRunning", DecodeRuntimeStatus, {6, 0}, Outcome::Negative, "the runtime is not running",
         {{"running", false}}},
        {"StatusOtherFlag", DecodeRuntimeStatus, {6, 2}, Outcome::Unexpected, "06 02", {}},
        {"Stop", DecodeStopRuntime, {6}, Outcome::Done, "asked the runtime to stop", {}},
        {"StopTooLong", DecodeStopRuntime, {6, 0}, Outcome::Unexpected, "06 00", {}},
        {"Reload", DecodeReloadScreen, {6}, Outcome::Done, "reload its screen", {}},
        {"Posted", DecodePostMessage, {6, 0}, Outcome::Done, "posted", {{"posted", true}}},
        {"PostNotRunning", DecodePostMessage, {21, 14}, Outcome::Negative, "the runtime is not running",
         {{"posted", false}}},
        {"Launched", DecodeStartRuntime, {6}, Outcome::Done, "the runtime was launched", {{"launched", true}}},
        {"AlreadyRunning", DecodeStartRuntime, {21, 13}, Outcome::Negative, "the runtime is already running",
         {{"reason", "already running"}}},
        {"LaunchFailed", DecodeStartRuntime, {21, 11}, Outcome::Negative, "could not be launched",
         {{"reason", "launch failed"}}},
        {"OtherRefusal", DecodeStartRuntime, {21, 14}, Outcome::Unexpected, "15 0E", {}},
        {"TaskStarted", kStartTask, {6, 1}, Outcome::Done, "launched with it (answer 1)", {{"task", "Pump"}, {"answer", 1}}},
        {"TaskAnswer255", kStartTask, {6, 255}, Outcome::Done, "(answer 255)", {{"answer", 255}}},
        {"TaskNotStarted", kStartTask, {6, 0}, Outcome::Negative, "task Pump was not started", {{"answer", 0}}},
        {"TaskEnded", kEndTask, {6, 3}, Outcome::Done, "end task Pump (answer 3)", {{"answer", 3}}},
        {"TaskNotEnded", kEndTask, {6, 0}, Outcome::Negative, "was not ended", {}},
        {"TasksChecked", kCheckTwo, {6, 2, 1, 0}, Outcome::Done, "A: 1\nB: 0",
         {{"tasks", json::array({{{"task", "A"}, {"answer", 1}}, {{"task", "B"}, {"answer", 0}}})}}},
        {"TasksCountWrong", kCheckTwo, {6, 3, 1, 0}, Outcome::Unexpected, "06 03 01 00", {}},
        {"TasksStatusMissing", kCheckTwo, {6, 2, 1}, Outcome::Unexpected, "06 02 01", {}},
        {"Tasks256", [](Reply r) { return DecodeCheckTasks(r, std::vector<std::string>(256, "T")); },
         Concat({6, 0}, Bytes(256, 1)), Outcome::Done, "T: 1", {}},
        {"ProfileText", DecodeProfileText, {3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0}, Outcome::Done, "abc",
         {{"value", "abc"}, {"length", 3}}},
        {"ProfileEmptyText", DecodeProfileText, {0, 0, 0, 0, 0, 0}, Outcome::Done, "", {{"value", ""}}},
        {"ProfileTextNonAscii", DecodeProfileText, Concat({1, 0, 0, 0}, Utf16(std::u16string(u"\u00E9") + u'\0')),
         Outcome::Done, "\xC3\xA9", {}},
        {"ProfileTextLengthWrong", DecodeProfileText, {2, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0}, Outcome::Unexpected,
         "02 00", {}},
        {"ProfileTextUnterminated", DecodeProfileText, {1, 0, 0, 0, 'a', 0, 'b', 0}, Outcome::Unexpected, "", {}},
        {"ProfileNumber", DecodeProfileNumber, {42, 0, 0, 0}, Outcome::Done, "42", {{"value", 42}}},
        {"ProfileNegativeNumber", DecodeProfileNumber, {0xF9, 0xFF, 0xFF, 0xFF}, Outcome::Done, "-7", {{"value", -7}}},
        {"ProfileWritten", DecodeProfileWrite, {1, 0, 0, 0}, Outcome::Done, "was written", {{"written", true}}},
        {"ProfileNotWritten", DecodeProfileWrite, {0, 0, 0, 0}, Outcome::Negative, "was not written",
         {{"written", false}}},
        {"RegistryValue", DecodeRegistryGet, Concat({6, '0'}, Utf16(std::u16string(u"hello") + u'\0')), Outcome::Done,
         "hello", {{"value", "hello"}, {"status", "0"}}},
        {"RegistryEmptyValue", DecodeRegistryGet, {6, '0', 0, 0}, Outcome::Done, "", {{"value", ""}}},
        {"RegistryRootKeyUnknown", DecodeRegistryGet, {6, '1', 0, 0}, Outcome::Negative,
         "the root key is not one of the four", {{"status", "1"}}},
        {"RegistryValueMissing", DecodeRegistryGet, {6, '2', 0, 0}, Outcome::Negative, "does not exist",
         {{"status", "2"}}},
        {"RegistryFailureWithText", DecodeRegistryGet, {6, '2', 'x', 0, 0, 0}, Outcome::Unexpected, "", {}},
        // Cut to whole units this would be "a", terminated.
        {"RegistryValueOddLength", DecodeRegistryGet, {6, '0', 'a', 0, 0, 0, 0}, Outcome::Unexpected, "", {}},
        {"RegistrySet", DecodeRegistrySet, {6, '0'}, Outcome::Done, "the value was set", {}},
        {"RegistrySetRootKeyUnknown", DecodeRegistrySet, {6, '1'}, Outcome::Negative,
         "the root key is not one of the four", {}},
        {"RegistrySetFailed", DecodeRegistrySet, {6, '2'}, Outcome::Negative, "could not be stored", {}},
        {"Saved", DecodeSaveRegistry, {6, '1'}, Outcome::Done, "the registry was saved", {{"saved", true}}},
        {"NotSaved", DecodeSaveRegistry, {6, '0'}, Outcome::Negative, "was not saved", {{"saved", false}}},
        {"Processor", DecodeProcessor, Bytes{6, 'A', 'R', 'M', 'V', '4', 'I', 0, '4', '7', 0, 'U', 'N', 'I', 'C', 'O', 'D',
                                             'E', 0, 'W', 'I', 'N', 'C', 'E', ' ', '4', '.', '1', 0},
         Outcome::Done, "processor: ARMV4I\ncode: 47\ncharacter set: UNICODE\noperating system: WINCE 4.1",
         {{"operatingSystem", "WINCE 4.1"}}},
        {"ProcessorNotWindowsCe",
         DecodeProcessor,
         Bytes{6, 'A', 'R', 'M', 'V', '4', 'I', 0, '4', '7', 0, 'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0},
         Outcome::Done, "operating system: not Windows CE", {{"operatingSystem", ""}}},
        {"ProcessorThreeTexts", DecodeProcessor, Bytes{6, 'A', 0, 'B', 0, 'C', 0}, Outcome::Unexpected, "", {}},
        {"Locale", DecodeLocale, {6, '1', '0', '3', '1', 0}, Outcome::Done, "locale 1031, German (Germany)",
         {{"locale", 1031}}},
        {"LocaleUnnamed", DecodeLocale, {6, '0', 0}, Outcome::Done, "locale 0", {{"locale", 0}}},
        {"LocaleLargest", DecodeLocale, {6, '4', '2', '9', '4', '9', '6', '7', '2', '9', '5', 0}, Outcome::Done,
         "locale 4294967295", {{"locale", 4294967295u}}},
        {"LocaleNotDigits", DecodeLocale, {6, '1', 'x', 0}, Outcome::Unexpected, "", {}},
        {"Version", DecodeModuleVersion, {10, 0, 0, 0}, Outcome::Done, "module interface version 10",
         {{"version", 10}}},
        {"Registered", DecodeRegisterCom, {6, '1'}, Outcome::Done, "registered itself", {{"registered", true}}},
        {"NotRegistered", DecodeRegisterCom, {6, 0}, Outcome::Negative, "was not registered", {{"registered", false}}},
        {"RegisterDigitZero", DecodeRegisterCom, {6, '0'}, Outcome::Unexpected, "06 30", {}},
        {"Raw", DecodeRaw, {6, 'A'}, Outcome::Done, "hex:   06 41", {{"hex", "06 41"}}},
        {"RawOddLength", DecodeRaw, {'A', 0, 0x7A}, Outcome::Done,
         "utf16: A (malformed: an odd number of bytes; the last, 7A, is half a unit)", {{"hex", "41 00 7A"}}},
    }),
    [](const auto& info) { return info.param.name; });

// Whole units are text as they are, whatever they hold.
TEST(RawReplyTest, EvenLengthIsNotMalformed) {
  for (const Bytes& reply : {Bytes{}, Bytes{'A', 0}, Bytes{0x00, 0xD8, 0, 0}}) {
    EXPECT_EQ(DecodeRaw(reply).words.find("malformed"), std::string::npos) << DecodeRaw(reply).words;
  }
}

}  // namespace
}  // namespace marvox::client
