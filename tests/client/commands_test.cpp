#include "commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include <asio.hpp>

#include "certificate_pin.h"
#include "client_runs.h"
#include "marvox/host/service_token.h"
#include "marvox/text/utf16.h"
#include "scripted_service.h"
#include "service_fixture.h"
#include "test_device.h"

namespace marvox::client {
namespace {

struct Run {
  int status;
  std::string out, err;
};

Run Marvoxctl(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = RunMarvoxctl(arguments, out, err);
  return {status, out.str(), err.str()};
}

// Without a service: what the client decides on its own.
class CommandsTest : public testing::DeviceTest {};

TEST_F(CommandsTest, WordsTheDeviceWouldMisreadAreAUsageError) {
  const auto run = Marvoxctl({"runtime", "post", "12x"});
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_NE(run.err.find("the message number must be a 32-bit number"), std::string::npos) << run.err;
}

TEST_F(CommandsTest, UnknownSubcommandIsAUsageError) {
  EXPECT_EQ(Marvoxctl({"runtime", "explode"}).status, kExitUsage);
  EXPECT_EQ(Marvoxctl({}).status, kExitUsage);
  EXPECT_EQ(Marvoxctl({"registry", "get", "HKLM"}).status, kExitUsage);
}

TEST_F(CommandsTest, HelpIsNoError) {
  const auto run = Marvoxctl({"--help"});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_NE(run.out.find("runtime"), std::string::npos);
}

TEST_F(CommandsTest, NoServiceIsAConnectionFailure) {
  const auto tokenFile = HostPath(ScratchPath(u"service.token"));
  const auto missing = Marvoxctl({"--token-file", tokenFile.string(), "device", "info"});
  EXPECT_EQ(missing.status, kExitConnection);
  EXPECT_NE(missing.err.find("there is no token file"), std::string::npos) << missing.err;

  ASSERT_TRUE(pairing::WriteTokenFile(tokenFile, std::string(64, 'a'), testing::ScriptedService::Pin()));
  // A port that was free a moment ago.
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
  const auto port = std::to_string(probe.local_endpoint().port());
  probe.close();
  const auto refused = Marvoxctl({"--token-file", tokenFile.string(), "--port", port, "device", "info"});
  EXPECT_EQ(refused.status, kExitConnection);
  EXPECT_NE(refused.err.find("cannot connect to the device service at 127.0.0.1 port " + port), std::string::npos)
      << refused.err;
}

TEST_F(CommandsTest, FailureIsReportedAsJsonToo) {
  const auto run = Marvoxctl({"--json", "--token-file", HostPath(ScratchPath(u"none")).string(), "device", "info"});
  EXPECT_EQ(run.status, kExitConnection);
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["outcome"], "failed");
  EXPECT_NE(json["message"].get<std::string>().find("token file"), std::string::npos);
}

// A path or call name is the user's bytes, which need not be UTF-8.
TEST_F(CommandsTest, FailureWithWordsThatAreNotUtf8IsReportedAsJson) {
  const auto tokenFile = HostPath(ScratchPath(u"none")).string() + "\xFF";
  const auto run = Marvoxctl({"--json", "--token-file", tokenFile, "device", "info"});
  EXPECT_EQ(run.status, kExitConnection);
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["outcome"], "failed");
  EXPECT_NE(json["message"].get<std::string>().find("token file"), std::string::npos);
}

// Beyond a day the wait would overflow the clock and end before it began.
TEST_F(CommandsTest, TimeoutBeyondADayIsAUsageError) {
  const auto run = Marvoxctl({"--timeout", "1e10", "device", "info"});
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_NE(run.err.find("--timeout"), std::string::npos) << run.err;
}

TEST_F(CommandsTest, HelpNamesTheProgramTheCallAndTheExitStatuses) {
  const auto top = Marvoxctl({"--help"});
  EXPECT_NE(top.out.find("Usage: marvoxctl [OPTIONS] SUBCOMMAND"), std::string::npos) << top.out;
  EXPECT_NE(top.out.find("3 the conversation with the service failed"), std::string::npos) << top.out;
  const auto leaf = Marvoxctl({"runtime", "post", "--help"});
  EXPECT_EQ(leaf.status, kExitDone);
  EXPECT_NE(leaf.out.find("Usage: marvoxctl runtime post"), std::string::npos) << leaf.out;
  EXPECT_NE(leaf.out.find("CePostMessage"), std::string::npos) << leaf.out;
}

// Each word of raw's request is bytes: the one that is not hex is named.
TEST_F(CommandsTest, RawRequestNamesTheByteThatIsNotHex) {
  struct Case {
    std::vector<std::string> hex;
    std::string named;
  };
  for (const auto& [hex, named] : std::vector<Case>{{{"00", "zz"}, "\"zz\""}, {{"00zz"}, "\"zz\""},
                                                    {{"00 0A0"}, "\"0\""}, {{"0g", "00"}, "\"0g\""}}) {
    std::vector<std::string> arguments = {"raw", "CeGetDLLVersion"};
    arguments.insert(arguments.end(), hex.begin(), hex.end());
    const auto run = Marvoxctl(arguments);
    EXPECT_EQ(run.status, kExitUsage) << hex[0];
    EXPECT_NE(run.err.find("the request is not hex bytes: " + named + " is not a byte in hex"), std::string::npos)
        << run.err;
  }
}

// Where the dashboard is to listen is checked before the inventory is read.
TEST_F(CommandsTest, DashboardListenAddressIsCheckedFirst) {
  const auto run = Marvoxctl({"--devices", HostPath(ScratchPath(u"none.toml")).string(), "dashboard", "--listen",
                              "192.0.2.1:9880"});
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_NE(run.err.find("not a loopback address"), std::string::npos) << run.err;
}

// Against a running service: what the client sends shows in the answer.
class CommandsWithServiceTest : public testing::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(StartService().started());
  }
  testing::ClientRun Client(std::vector<std::string> arguments) { return testing::RunClient(service(), arguments); }
};

// Without --default the device's own default, the empty text, answers a
// missing key (the number read's default "0" is its own).
TEST_F(CommandsWithServiceTest, ProfileGetOfAMissingKeyWithoutDefaultIsEmpty) {
  // Only read: on Windows a write would share the machine's temporary profile file with the profile tests.
  const auto file = text::ToUtf8(ScratchPath(u"panel.ini")).value_or("");
  const auto text = Client({"profile", "get", file, "Display", "Contrast"});
  EXPECT_EQ(text.status, kExitDone) << text.err;
  EXPECT_EQ(text.out, "\n");
  const auto number = Client({"profile", "get-number", file, "Display", "Contrast"});
  EXPECT_EQ(number.out, "0\n");
}

TEST_F(CommandsWithServiceTest, RawRequestInSeveralWords) {
  const auto run = Client({"--trace", "raw", "CeGetDLLVersion", "FF", "00 01", "0203"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_NE(run.err.find("request CeGetDLLVersion, 5 bytes: FF 00 01 02 03"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace marvox::client
