#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "certificate_pin.h"
#include "commands.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "module_calls.h"
#include "scripted_service.h"
#include "stand_in_runtime.h"
#include "test_device.h"
#include "file_text.h"

// The fleet against devices that speak the frames badly, and the audit log
// of its changes when the log cannot be written or the run is stopped.
namespace marvox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::Bytes;

class HostileDevicesTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    tokenFile_ = Scratch(u"panel.token");
    ASSERT_TRUE(pairing::WriteTokenFile(tokenFile_, std::string(64, 'a'), testing::ScriptedService::Pin()));
    auditLog_ = Scratch(u"audit.log");
  }

  fs::path Scratch(std::u16string_view name) const { return HostPath(ScratchPath(name)); }

  // An inventory of devices by name (TOML's basic strings), all at port.
  fs::path Inventory(const std::vector<std::string>& names, std::uint16_t port) const {
    const auto file = Scratch(u"devices.toml");
    std::ofstream out(file, std::ios::trunc);
    for (const auto& name : names) {
      out << "[devices.\"" << name << "\"]\nport = " << port << "\ntoken-file = \"" << tokenFile_.generic_string()
          << "\"\n\n";
    }
    return file;
  }

  struct Run {
    int status;
    std::string out, err;
    std::chrono::duration<double> took;
  };
  Run Marvoxctl(const fs::path& inventory, const std::vector<std::string>& arguments) const {
    std::vector<std::string> words = {"--devices", inventory.string(), "--audit-log", auditLog_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status = client::RunMarvoxctl(words, out, err);
    return {status, out.str(), err.str(), std::chrono::steady_clock::now() - start};
  }

  std::vector<nlohmann::json> AuditRecords() const {
    std::vector<nlohmann::json> records;
    std::ifstream in(auditLog_);
    for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
    return records;
  }

  fs::path tokenFile_, auditLog_;
};

// A name and a value that would forge a row of their own, set the
// terminal's title and turn the text around.
TEST_F(HostileDevicesTest, NoCellBreaksItsRow) {
  const auto value = testing::Utf16(u"70\r\npanel-02      done           \x1B]0;owned\x07\u202E");
  Bytes reply = {6, '0'};
  reply.insert(reply.end(), value.begin(), value.end());
  reply.insert(reply.end(), {0, 0});
  testing::ScriptedService service({.answers = {protocol::EncodeReply(reply)}});
  const auto run =
      Marvoxctl(Inventory({"panel\\r\\n\\u001b[1A"}, service.port()), {"--on", "all", "registry", "get", "HKLM", "S"});
  EXPECT_EQ(run.status, client::kExitDone) << run.err;
  const auto lines = testing::TextLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1],
            "panel\\x0D\\x0A\\x1B[1A  done           70\\x0D\\x0Apanel-02      done           "
            "\\x1B]0;owned\\x07\\u{202E}");
}

// Far longer replies than the call gives are refused unread, whatever the
// number of devices: a row holds the words of a refusal.
TEST_F(HostileDevicesTest, RepliesLongerThanTheCallGivesAreNotTaken) {
  testing::ScriptedService service({.answers = {protocol::EncodeReply(Bytes(4u << 20, 6))}});
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) names.push_back("panel-" + std::to_string(10 + i));
  const auto run = Marvoxctl(Inventory(names, service.port()), {"--on", "all", "--parallel", "2", "device", "info"});
  EXPECT_EQ(run.status, client::kExitConnection);
  const auto lines = testing::TextLines(run.out);
  ASSERT_EQ(lines.size(), 18u) << run.out.substr(0, 2000);
  EXPECT_NE(lines[1].find("failed         CeGetProcessor: the device service at 127.0.0.1 port " +
                          std::to_string(service.port()) + " announced a frame of 4194305 bytes"),
            std::string::npos)
      << lines[1].substr(0, 2000);
  EXPECT_EQ(lines[17], "16 devices: 0 done, 0 negative, 0 unreachable, 0 token refused, 0 wrong-panel, 16 failed");
  EXPECT_LT(run.out.size(), 16u * 1024) << run.out.substr(0, 2000);
}

// Each device's exchange ends by the deadline, however its bytes are spread.
TEST_F(HostileDevicesTest, EveryDeviceEndsByItsDeadline) {
  testing::ScriptedService service(
      {.answers = {protocol::EncodeReply(Bytes{10, 0, 0, 0})}, .drip = 350ms, .dripWelcome = true});
  const auto run = Marvoxctl(Inventory({"a", "b", "c", "d"}, service.port()),
                             {"--timeout", "2", "--on", "all", "device", "version"});
  EXPECT_EQ(run.status, client::kExitConnection) << run.out;
  const auto lines = testing::TextLines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_NE(lines[i].find("timed out"), std::string::npos) << lines[i];
  EXPECT_LT(run.took.count(), 4.5);
}

// Nothing is sent that the audit log did not record first.
TEST_F(HostileDevicesTest, ADeviceWhoseIntentCannotBeWrittenIsNotCalled) {
  MARVOX_SIMULATED_DEVICE_ONLY("/dev/full, the file that no write fits in, is Linux's");
  testing::ScriptedService service({.answers = {protocol::EncodeReply(Bytes{6, '0'})}});
  std::vector<std::string> words = {"--devices", Inventory({"a", "b"}, service.port()).string(), "--audit-log",
                                    "/dev/full", "--on", "all", "registry", "set", "HKLM", "Software", "N", "v"};
  std::ostringstream out, err;
  EXPECT_EQ(client::RunMarvoxctl(words, out, err), client::kExitConnection);
  EXPECT_EQ(service.calls(), 0u);
  const auto lines = testing::TextLines(out.str());
  ASSERT_EQ(lines.size(), 4u) << out.str();
  EXPECT_EQ(lines[1], "a       failed         CeSetRegValue: not sent: the audit log /dev/full could not record it");
  EXPECT_EQ(lines[3], "2 devices: 0 done, 0 negative, 0 unreachable, 0 token refused, 0 wrong-panel, 2 failed");
}

// A run stopped while its calls are under way ends with their outcomes
// written as interrupted, as the signal ends a program.
class InterruptedFleetTest : public HostileDevicesTest,
                             public ::testing::WithParamInterface<platform::StopRequest> {};

TEST_P(InterruptedFleetTest, WritesInterruptedOutcomesBeforeItEnds) {
  MARVOX_SIMULATED_DEVICE_ONLY("Windows sends a program no SIGINT or SIGTERM (and under Wine no console break)");
  testing::ScriptedService service({});  // welcomes, and never answers a call
  const auto output = Scratch(u"marvoxctl.output");
  auto process = platform::HostProcess::Start(
      platform::ThisProgramFolder() / "marvoxctl",
      {"--devices", Inventory({"a", "b"}, service.port()).string(), "--audit-log", auditLog_.string(), "--timeout",
       "0", "--on", "all", "registry", "set", "HKLM", "Software", "N", "v"},
      output);
  ASSERT_TRUE(process);
  ASSERT_TRUE(testing::Eventually([&] { return service.calls() == 2; }));
  process->RequestStop(GetParam());
  const int signal = GetParam() == platform::StopRequest::Interrupt ? 2 : 15;
  EXPECT_EQ(process->WaitForExit(20s), 128 + signal);

  const auto records = AuditRecords();
  ASSERT_EQ(records.size(), 4u);
  std::map<std::string, std::string> intents, outcomes;
  for (const auto& record : records) {
    (record["phase"] == "intent" ? intents : outcomes)[record["id"]] = record["device"];
    if (record["phase"] == "outcome") {
      EXPECT_EQ(record["outcome"], "interrupted");
    }
  }
  EXPECT_EQ(intents.size(), 2u);
  EXPECT_EQ(outcomes, intents);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedFleetTest,
                         ::testing::Values(platform::StopRequest::Interrupt, platform::StopRequest::Terminate),
                         [](const auto& info) {
                           return info.param == platform::StopRequest::Interrupt ? "SIGINT" : "SIGTERM";
                         });

}  // namespace
}  // namespace marvox
