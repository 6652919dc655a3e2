#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "audit_records.h"
#include "commands.h"
#include "file_modes.h"
#include "scripted_service.h"
#include "simulated_fleet.h"
#include "stand_in_runtime.h"
#include "test_device.h"
#include "file_text.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using protocol::Bytes;
using client::kExitConnection;
using client::kExitDone;
using client::kExitNegative;
using client::kExitUsage;

struct FleetRunResult {
  int status = -1;
  std::string out, err;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Three panels with their services, one entry where nothing answers and one
// whose token is not its service's.
class FleetCommandsTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    fleet_ = std::make_unique<testing::SimulatedFleet>(HostPath(ScratchPath(u"fleet")), 3);
    fleet_->AddUnreachable("ghost");
    fleet_->AddWrongToken("stranger");
    auditLog_ = HostPath(ScratchPath(u"audit.log"));
  }
  void TearDown() override {
    fleet_.reset();
    DeviceTest::TearDown();
  }

  FleetRunResult Marvoxctl(std::vector<std::string> arguments) const {
    std::vector<std::string> words = {"--devices", fleet_->Inventory().string(), "--audit-log", auditLog_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::ostringstream out, err;
    const int status = client::RunMarvoxctl(words, out, err);
    return {status, out.str(), err.str()};
  }

  // How many clients the panel's service has seen.
  std::size_t Connections(std::size_t panel) const { return Count(fleet_->Service(panel).Log(), "connected from"); }

  std::vector<nlohmann::json> AuditRecords() const { return testing::ReadAuditRecords(auditLog_); }

  std::unique_ptr<testing::SimulatedFleet> fleet_;
  fs::path auditLog_;
};

TEST_F(FleetCommandsTest, ARowPerDeviceByNameThenTheSummary) {
  const auto run = Marvoxctl({"--on", "all", "device", "version"});
  EXPECT_EQ(run.status, kExitConnection) << run.out << run.err;
  const auto lines = testing::TextLines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out;
  EXPECT_EQ(lines[0].substr(0, 25), "DEVICE    OUTCOME        ");
  EXPECT_EQ(lines[1].substr(0, 36), "ghost     unreachable    cannot conn") << run.out;
  EXPECT_EQ(lines[2], "panel-01  done           module interface version 10");
  EXPECT_EQ(lines[3], "panel-02  done           module interface version 10");
  EXPECT_EQ(lines[4], "panel-03  done           module interface version 10");
  EXPECT_EQ(lines[5].substr(0, 25), "stranger  token refused  ") << run.out;
  EXPECT_EQ(lines[6], "5 devices: 3 done, 0 negative, 1 unreachable, 1 token refused, 0 wrong-panel, 0 failed");
}

TEST_F(FleetCommandsTest, JsonIsAnObjectPerDeviceWithItsName) {
  const auto run = Marvoxctl({"--json", "--on", "odd", "stranger", "device", "locale"});
  EXPECT_EQ(run.status, kExitConnection) << run.err;
  const auto lines = testing::TextLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["device"], "panel-01");
  EXPECT_EQ(first["status"], "done");
  EXPECT_EQ(first["call"], "CeGetUserDefaultLCID");
  EXPECT_EQ(first["outcome"], "done");
  EXPECT_TRUE(first.contains("locale"));
  EXPECT_EQ(nlohmann::json::parse(lines[1])["device"], "panel-03");
  const auto refused = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(refused["device"], "stranger");
  EXPECT_EQ(refused["status"], "token refused");
  EXPECT_EQ(refused["outcome"], "failed");
}

TEST_F(FleetCommandsTest, ExitStatusIsTheWorstOutcome) {
  EXPECT_EQ(Marvoxctl({"--on", "fleet", "device", "info"}).status, kExitConnection);
  const auto negative = Marvoxctl({"--on", "panel-01,panel-02", "runtime", "status"});
  EXPECT_EQ(negative.status, kExitNegative) << negative.out;
  EXPECT_NE(negative.out.find("0 done, 2 negative, 0 unreachable"), std::string::npos) << negative.out;
  EXPECT_EQ(Marvoxctl({"--on", "panel-03", "device", "version"}).status, kExitDone);
}

TEST_F(FleetCommandsTest, EachDeviceAnswersForItself) {
  MARVOX_SIMULATED_DEVICE_ONLY("on Windows every service is on the one machine, with one runtime");
  std::ostringstream out, err;
  ASSERT_EQ(client::RunMarvoxctl({"--port", std::to_string(fleet_->Service(1).port()), "--token-file",
                                  fleet_->Service(1).tokenFile().string(), "runtime", "start", "\\Panel"},
                                 out, err),
            kExitDone)
      << err.str();
  testing::Eventually([&] { return Marvoxctl({"--on", "panel-02", "runtime", "status"}).status == kExitDone; });
  const auto run = Marvoxctl({"--on", "fleet", "--parallel", "1", "runtime", "status"});
  EXPECT_NE(run.out.find("panel-01  negative       the runtime is not running"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("panel-02  done           the runtime is running"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("panel-03  negative       the runtime is not running"), std::string::npos) << run.out;
}

// Words the device would misread, and selections, are refused once, before
// any device is contacted.
TEST_F(FleetCommandsTest, UsageErrorsComeBeforeAnyDeviceIsAsked) {
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  for (const auto& [arguments, said] : std::vector<Case>{
           {{"--on", "all", "profile", "set", "\\p.ini", "S", "K", "two\nlines"}, "the value cannot hold a line end"},
           {{"--on", "fleet", "nobody", "runtime", "status"}, "--on nobody: no device or tag"},
           {{"--on", "all", "--port", "9870", "device", "info"}, "--port names one device's service"},
       }) {
    const auto run = Marvoxctl(arguments);
    EXPECT_EQ(run.status, kExitUsage) << said;
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  for (std::size_t panel = 0; panel < fleet_->size(); ++panel) EXPECT_EQ(Connections(panel), 0u);
  EXPECT_FALSE(fs::exists(auditLog_));
}

TEST_F(FleetCommandsTest, DryRunShowsTheRequestPerDeviceAndSendsNothing) {
  const auto run = Marvoxctl({"--dry-run", "--on", "odd", "registry", "set", "HKLM", "Software\\Marvox", "N", "v"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  const auto lines = testing::TextLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1].find("panel-01  127.0.0.1:" + std::to_string(fleet_->Service(0).port())), 0u) << run.out;
  EXPECT_NE(lines[1].find("CeSetRegValue  48 00 4B 00 45 00 59 00"), std::string::npos) << run.out;
  EXPECT_EQ(lines[2].find("panel-03"), 0u) << run.out;
  for (std::size_t panel = 0; panel < fleet_->size(); ++panel) EXPECT_EQ(Connections(panel), 0u);
  EXPECT_FALSE(fs::exists(auditLog_));
}

TEST_F(FleetCommandsTest, ChangesAreAuditedAndReadsAreNot) {
  const auto file = "\\fleet-audit.ini";
  const auto set = Marvoxctl({"--on", "even", "ghost", "profile", "set", file, "Display", "Brightness", "70"});
  EXPECT_EQ(set.status, kExitConnection) << set.out;
  EXPECT_NE(set.out.find("panel-02  done           the value was written"), std::string::npos) << set.out;
  const auto get = Marvoxctl({"--on", "panel-02", "profile", "get", file, "Display", "Brightness"});
  EXPECT_NE(get.out.find("panel-02  done           70"), std::string::npos) << get.out;

  // Each call's intent, then its outcome under the same id.
  const auto records = AuditRecords();
  ASSERT_EQ(records.size(), 4u);
  std::map<std::string, nlohmann::json> intents, outcomes;
  for (const auto& record : records) {
    if (record["phase"] == "intent") {
      EXPECT_FALSE(outcomes.contains(record["device"])) << record.dump();
      intents[record["device"]] = record;
    } else {
      outcomes[record["device"]] = record;
    }
  }
  const auto& intent = intents["panel-02"];
  EXPECT_EQ(intent["call"], "CeMyWritePrivateProfileString");
  EXPECT_EQ(intent["via"], "fleet");
  EXPECT_EQ(intent["fields"],
            (nlohmann::json{{"file", file}, {"section", "Display"}, {"key", "Brightness"}, {"value", "70"}}));
  EXPECT_FALSE(intent["user"].get<std::string>().empty());
  EXPECT_EQ(intent["time"].get<std::string>().size(), std::string("2024-01-31T12:00:00.000Z").size());
  const auto& outcome = outcomes["panel-02"];
  EXPECT_EQ(outcome["id"], intent["id"]);
  EXPECT_EQ(outcome["outcome"], "done");
  EXPECT_EQ(outcome["message"], "the value was written");
  EXPECT_NE(intents["ghost"]["id"], intent["id"]);
  EXPECT_EQ(outcomes["ghost"]["id"], intents["ghost"]["id"]);
  EXPECT_EQ(outcomes["ghost"]["outcome"], "unreachable");
}


// An entry whose address another service answers, with a certificate of
// its own: the row says so, and the impostor was sent nothing of the client's.
TEST_F(FleetCommandsTest, AnotherPanelAtTheAddressIsAWrongPanelAndIsToldNothing) {
  testing::ScriptedService impostor({.answers = {protocol::EncodeReply(Bytes{10, 0, 0, 0})}});
  fleet_->AddSilent("impostor", impostor.port());
  const auto run = Marvoxctl({"--on", "impostor,panel-01", "device", "version"});
  EXPECT_EQ(run.status, kExitConnection) << run.out << run.err;
  const auto lines = testing::TextLines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[1].rfind("impostor  wrong-panel    the device service at 127.0.0.1 port " +
                               std::to_string(impostor.port()) + " showed a certificate with the fingerprint " +
                               testing::ScriptedService::Pin() + ", but the token file pins " + fleet_->Service(0).pin(),
                           0),
            0u)
      << lines[1];
  EXPECT_EQ(lines[3], "2 devices: 1 done, 0 negative, 0 unreachable, 0 token refused, 1 wrong-panel, 0 failed");
  const auto json = Marvoxctl({"--json", "--on", "impostor", "device", "version"});
  EXPECT_EQ(json.status, kExitConnection);
  EXPECT_EQ(nlohmann::json::parse(json.out)["status"], "wrong-panel") << json.out;
  EXPECT_EQ(impostor.calls(), 0u);
  EXPECT_EQ(impostor.applicationRecords(), 0u);
}

// The audit log holds the values written: it is its user's alone, and so
// are the folders made for it, while a log that is there already is left
// as it is.
TEST_F(FleetCommandsTest, TheAuditLogIsItsUsersAlone) {
  MARVOX_SIMULATED_DEVICE_ONLY("file modes are the Linux host's");
  const auto made = HostPath(ScratchPath(u"audit"));
  auditLog_ = made / "of" / "fleet" / "audit.log";
  const auto written = Marvoxctl({"--on", "panel-01", "profile", "set", "\\audit.ini", "S", "K", "v"});
  EXPECT_EQ(written.status, kExitDone) << written.err;
  EXPECT_EQ(testing::ModeOf(auditLog_), "0600");
  for (const auto& folder : {made, made / "of", made / "of" / "fleet"}) EXPECT_EQ(testing::ModeOf(folder), "0700") << folder;

  auditLog_ = HostPath(ScratchPath(u"existing.log"));
  std::ofstream(auditLog_) << "";
  fs::permissions(auditLog_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto again = Marvoxctl({"--on", "panel-01", "profile", "set", "\\audit.ini", "S", "K", "w"});
  EXPECT_EQ(again.status, kExitDone) << again.err;
  EXPECT_EQ(testing::ModeOf(auditLog_), "0640");
  EXPECT_EQ(AuditRecords().size(), 2u) << "the intent and the outcome of the one call";
}

TEST_F(FleetCommandsTest, InventoryIsPrintedAsMarvoxctlReadsIt) {
  const auto all = Marvoxctl({"--json", "inventory"});
  ASSERT_EQ(all.status, kExitDone) << all.err;
  ASSERT_EQ(testing::TextLines(all.out).size(), 1u) << all.out;
  const auto listed = nlohmann::json::parse(all.out);
  EXPECT_EQ(listed["file"], fleet_->Inventory().string());
  std::vector<std::string> names;
  for (const auto& device : listed["devices"]) names.push_back(device["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"ghost", "panel-01", "panel-02", "panel-03", "stranger"}));
  EXPECT_EQ(listed["devices"][2], (nlohmann::json{{"name", "panel-02"},
                                                  {"host", "127.0.0.1"},
                                                  {"port", fleet_->Service(1).port()},
                                                  {"token-file", fleet_->Service(1).tokenFile().string()},
                                                  {"tags", {"fleet", "even"}},
                                                  {"plain", false}}));

  const auto even = Marvoxctl({"--json", "--on", "even", "inventory"});
  ASSERT_EQ(even.status, kExitDone) << even.err;
  EXPECT_EQ(nlohmann::json::parse(even.out)["devices"].size(), 1u) << even.out;

  const auto words = testing::TextLines(Marvoxctl({"--on", "even", "inventory"}).out);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].find("DEVICE"), 0u) << words[0];
  EXPECT_EQ(words[1].find("panel-02  127.0.0.1:" + std::to_string(fleet_->Service(1).port()) + "  fleet,even  " +
                          fleet_->Service(1).tokenFile().string()),
            0u)
      << words[1];
  EXPECT_EQ(words[2], "1 device in " + fleet_->Inventory().string());
}

}  // namespace
}  // namespace marvox
