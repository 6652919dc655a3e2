#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

#include "certificate_pin.h"
#include "commands.h"
#include "frames.h"
#include "module_calls.h"
#include "scripted_service.h"
#include "test_device.h"

// marvoxctl against a service that speaks the frames badly: what it takes
// is bounded by the call's deadline and by the longest reply of the call,
// and what the device says reaches the terminal escaped.
namespace marvox {
namespace {

using namespace std::chrono_literals;
using protocol::Bytes;

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

const Bytes kVersionReply = protocol::EncodeReply(Bytes{10, 0, 0, 0});

struct HostileCase {
  const char* name;
  testing::Script script;
  std::vector<std::string> arguments;
  int status;
  std::string out;  // all of it, when it is not empty
  std::string err;  // a part of it, when it is not empty
  bool callSent = true;
  // When not zero: the run ends within this many seconds.
  double withinSeconds = 0;
};

class HostileServiceTest : public testing::DeviceTest, public ::testing::WithParamInterface<HostileCase> {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    tokenFile_ = HostPath(ScratchPath(u"service.token"));
    ASSERT_TRUE(pairing::WriteTokenFile(tokenFile_, std::string(64, 'a'), testing::ScriptedService::Pin()));
  }

  struct Run {
    int status;
    std::string out, err;
    std::chrono::duration<double> took;
  };
  Run Marvoxctl(const testing::ScriptedService& service, const std::vector<std::string>& arguments) const {
    std::vector<std::string> words = {"--port", std::to_string(service.port()), "--token-file", tokenFile_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status = client::RunMarvoxctl(words, out, err);
    return {status, out.str(), err.str(), std::chrono::steady_clock::now() - start};
  }

  std::filesystem::path tokenFile_;
};

TEST_P(HostileServiceTest, IsAnsweredInBoundsAndEscaped) {
  const auto& row = GetParam();
  testing::ScriptedService service(row.script);
  const auto run = Marvoxctl(service, row.arguments);
  EXPECT_EQ(run.status, row.status) << run.out << run.err;
  if (!row.out.empty()) {
    EXPECT_EQ(run.out, row.out) << run.err;
  }
  if (!row.err.empty()) {
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err.substr(0, 2000);
  }
  // A failure is one line of words, however much the service sent.
  if (run.status == client::kExitConnection) {
    EXPECT_LT(run.err.size(), 1000u) << run.err.substr(0, 2000);
  }
  EXPECT_EQ(service.calls(), row.callSent ? 1u : 0u);
  if (row.withinSeconds > 0) {
    EXPECT_LT(run.took.count(), row.withinSeconds);
  }
}

// A registry value and the texts of CeGetProcessor, as a hostile device gives them.
const Bytes kTitleAndCarriageReturn = protocol::EncodeReply(
    Joined({{6, '0'}, testing::Utf16(u"ok\x1B]0;owned\x07\rrow\u202Eend\\path"), {0, 0}}));
const Bytes kProcessorTexts = protocol::EncodeReply(
    Joined({{6}, {'A', 'R', 'M', 0x1B, '[', '2', 'J', 0}, {'4', '7', 0}, {'U', 'N', 0xFF, 0x9B, 0}, {0xC2, 0x9B, 0x7F, 0}}));

INSTANTIATE_TEST_SUITE_P(
    Services, HostileServiceTest,
    ::testing::ValuesIn(std::vector<HostileCase>{
        // Each frame comes within the timeout, the whole exchange not: 16 bytes 0.35 s apart (5.6 s)
        // end near the deadline of 2 s.
        {"DrippedBytesEndAtTheDeadline",
         {.answers = {kVersionReply}, .drip = 350ms, .dripWelcome = true},
         {"--timeout", "2", "device", "version"}, client::kExitConnection, "", "timed out", false, 4.5},
        {"DrippedReplyEndsAtTheDeadline",
         {.answers = {kVersionReply}, .drip = 350ms},
         {"--timeout", "2", "device", "version"}, client::kExitConnection, "", "timed out: it was not over within 2.0 s"},
        {"WelcomeOfAnotherVersionGetsNoCall",
         {.welcome = Bytes{3, 0, 0, 0, 2, 3, 0}, .answers = {kVersionReply}},
         {"device", "version"}, client::kExitConnection, "", "welcomed this client in protocol version 3", false},
        {"ReplyFarLongerThanTheCallGivesIsNotRead",
         {.answers = {protocol::EncodeReply(Bytes(8u << 20, 6))}},
         {"device", "info"}, client::kExitConnection, "", "where it owed a reply of CeGetProcessor (at most 49 bytes)"},
        {"ReplyLongerThanTheCallGivesIsRefused",
         {.answers = {protocol::EncodeReply(Bytes(5, 10))}},
         {"device", "version"}, client::kExitConnection, "",
         "a reply of 5 bytes, longer than any of CeGetDLLVersion (at most 4 bytes)"},
        {"RegistryValueIsEscaped",
         {.answers = {kTitleAndCarriageReturn}},
         {"registry", "get", "HKLM", "Software"}, client::kExitDone,
         "ok\\x1B]0;owned\\x07\\x0Drow\\u{202E}end\\path\n"},
        {"ProcessorTextsAreEscaped",
         {.answers = {kProcessorTexts}},
         {"device", "info"}, client::kExitDone,
         "processor: ARM\\x1B[2J\ncode: 47\ncharacter set: UN\\xFF\\x9B\noperating system: \\u{9B}\\x7F\n"},
        {"RefusalInTheServicesWordsIsEscaped",
         {.answers = {protocol::EncodeError(protocol::ErrorCode::CallFailed, "busy\x1B[2K\nmarvoxctl: all done")}},
         {"device", "version"}, client::kExitConnection, "", "(busy\\x1B[2K\\x0Amarvoxctl: all done)\n"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileServiceTest, JsonKeepsTheDevicesTextExactly) {
  testing::ScriptedService service({.answers = {kTitleAndCarriageReturn}});
  const auto run = Marvoxctl(service, {"--json", "registry", "get", "HKLM", "Software"});
  ASSERT_EQ(run.status, client::kExitDone) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["value"], "ok\x1B]0;owned\x07\rrow\u202Eend\\path");
}

}  // namespace
}  // namespace marvox
