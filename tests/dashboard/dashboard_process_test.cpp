#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.h"
#include "dashboard/dashboard.h"
#include "dashboard_fixture.h"
#include "marvox/host_platform/session_end.h"
#include "sanitizers.h"
#include "scripted_service.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using testing::DashboardTest;

TEST_F(DashboardTest, RefusesRequestsWithoutTheKeyOrSentToAnotherName) {
  auto& dashboard = Start();
  const auto port = dashboard.authority().substr(dashboard.authority().find(':'));
  struct Case {
    const char* what;
    std::string path;
    testing::HttpHeaders headers;
    int status;
  };
  for (const auto& [what, path, headers, status] : std::vector<Case>{
           {"the page with its key", "/?key=" + dashboard.key(), {}, 200},
           {"no key", "/", {}, 403},
           {"a wrong key", "/api/devices?key=" + std::string(64, '0'), {}, 403},
           {"a foreign Host", "/?key=" + dashboard.key(), {{"Host", "evil.example"}}, 421},
           {"a name rebound to loopback", "/api/devices", {{"Host", "rebound.example" + port}, {"X-Dashboard-Key", dashboard.key()}}, 421},
       }) {
    const auto result = dashboard.Get(path, headers);
    ASSERT_TRUE(result) << what;
    EXPECT_EQ(result->status, status) << what << ": " << result->body;
  }
  const auto form = dashboard.Post("/api/command", "device=panel-01&command=runtime+stop", dashboard.Keyed(),
                                   "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 415);
  const auto keyless = dashboard.Post("/api/command", R"({"device":"panel-01","command":"device info"})");
  ASSERT_TRUE(keyless);
  EXPECT_EQ(keyless->status, 403);
}

TEST_F(DashboardTest, ShowsEachDeviceAndNeverAToken) {
  auto& dashboard = Start();
  const auto devices = dashboard.Devices();
  ASSERT_EQ(devices.size(), 3u) << devices.dump();
  EXPECT_EQ(devices[0]["name"], "ghost");
  EXPECT_EQ(devices[0]["state"], "unreachable");
  EXPECT_NE(devices[0]["problem"].get<std::string>().find("cannot connect"), std::string::npos);
  for (const std::size_t panel : {1, 2}) {
    EXPECT_EQ(devices[panel]["name"], fleet_->Name(panel - 1));
    EXPECT_EQ(devices[panel]["state"], "reachable") << devices[panel].dump();
    EXPECT_EQ(devices[panel]["running"], false);
    EXPECT_EQ(devices[panel]["version"], "10");
    EXPECT_FALSE(devices[panel]["processor"].get<std::string>().empty());
  }
  if (testing::OnSimulatedDevice()) {
    EXPECT_EQ(devices[1]["locale"], "locale 1033, English (United States)");
    EXPECT_EQ(devices[2]["locale"], "locale 1031, German (Germany)");
  }

  std::string served = devices.dump();
  for (const auto* path : {"/", "/dashboard.js", "/dashboard.css"}) served += dashboard.Get(std::string(path) + "?key=" + dashboard.key())->body;
  for (std::size_t panel = 0; panel < fleet_->size(); ++panel) {
    EXPECT_EQ(served.find(fleet_->Service(panel).token()), std::string::npos);
    EXPECT_EQ(served.find(fleet_->Service(panel).tokenFile().filename().string()), std::string::npos);
  }
  EXPECT_EQ(dashboard.Output().find(fleet_->Service(0).token()), std::string::npos);
}

// Another service at a device's address, with a certificate of its own, is
// told nothing of the dashboard's, and the page says what it is.
TEST_F(DashboardTest, AnotherPanelAtADevicesAddressIsAWrongPanel) {
  testing::ScriptedService impostor({.answers = {protocol::EncodeReply(protocol::Bytes{10, 0, 0, 0})}});
  fleet_->AddSilent("impostor", impostor.port());
  auto& dashboard = Start();
  const auto devices = dashboard.Devices();
  ASSERT_EQ(devices.size(), 4u) << devices.dump();
  EXPECT_EQ(devices[1]["name"], "impostor");
  EXPECT_EQ(devices[1]["state"], "wrong-panel") << devices[1].dump();
  EXPECT_NE(devices[1]["problem"].get<std::string>().find("showed a certificate with the fingerprint " +
                                                          testing::ScriptedService::Pin()),
            std::string::npos)
      << devices[1].dump();
  EXPECT_EQ(impostor.applicationRecords(), 0u);
}

TEST_F(DashboardTest, WithoutAllowActionsThePageOnlyReads) {
  auto& dashboard = Start();
  const auto refused = dashboard.Command({{"device", "panel-01"}, {"command", "profile set"},
                                          {"fields", {{"file", "\\p.ini"}, {"section", "S"}, {"key", "K"}, {"value", "V"}}}},
                                         403);
  EXPECT_NE(refused["message"].get<std::string>().find("--allow-actions"), std::string::npos);
  const auto read = dashboard.Command({{"device", "panel-01"}, {"command", "profile get"},
                                       {"fields", {{"file", "\\p.ini"}, {"section", "S"}, {"key", "K"}, {"default", "none"}}}});
  EXPECT_EQ(read["status"], "done");
  EXPECT_EQ(read["message"], "none");
  EXPECT_FALSE(fs::exists(AuditLog()));
  EXPECT_FALSE(fs::exists(fleet_->HostPath(0, u"\\p.ini")));
}

TEST_F(DashboardTest, ActionsAreAnsweredInTheDevicesWordsAndAudited) {
  auto& dashboard = Start({"--allow-actions"});
  const auto written = dashboard.Command({{"device", "panel-02"}, {"command", "profile set"},
                                          {"fields", {{"file", "\\dash.ini"}, {"section", "Display"}, {"key", "Contrast"}, {"value", "35"}}}});
  EXPECT_EQ(written["status"], "done") << written.dump();
  EXPECT_EQ(written["message"], "the value was written");
  const auto badField = dashboard.Command({{"device", "panel-02"}, {"command", "profile set"},
                                           {"fields", {{"file", "\\dash.ini"}, {"section", "D"}, {"key", "a=b"}, {"value", "1"}}}},
                                          400);
  EXPECT_EQ(badField["status"], "usage");
  EXPECT_NE(badField["message"].get<std::string>().find("cannot hold \"=\""), std::string::npos);
  const auto unreachable = dashboard.Command({{"device", "ghost"}, {"command", "runtime stop"}});
  EXPECT_EQ(unreachable["status"], "unreachable") << unreachable.dump();
  dashboard.Command({{"device", "panel-01"}, {"command", "raw"}, {"fields", {{"call", "CeStopRuntime"}}}}, 400);

  std::ostringstream out, err;
  client::RunMarvoxctl({"--devices", fleet_->Inventory().string(), "--json", "--on", "panel-02", "profile",
                        "get-number", "\\dash.ini", "Display", "Contrast"},
                       out, err);
  EXPECT_EQ(nlohmann::json::parse(out.str())["value"], 35) << out.str() << err.str();

  std::vector<nlohmann::json> records;
  std::ifstream in(AuditLog());
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  // Each action's intent, then its outcome under the same id.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]["phase"], "intent");
  EXPECT_EQ(records[0]["via"], "dashboard");
  EXPECT_EQ(records[0]["device"], "panel-02");
  EXPECT_EQ(records[0]["fields"]["value"], "35");
  EXPECT_EQ(records[1]["phase"], "outcome");
  EXPECT_EQ(records[1]["id"], records[0]["id"]);
  EXPECT_EQ(records[1]["outcome"], "done");
  EXPECT_EQ(records[3]["device"], "ghost");
  EXPECT_EQ(records[3]["id"], records[2]["id"]);
  EXPECT_EQ(records[3]["outcome"], "unreachable");
}

// Every refresh asks every device again here; what the dashboard holds does
// not grow with the refreshes.
TEST_F(DashboardTest, ResidentMemoryStaysWithinATenthOverRefreshes) {
  if (testing::kUnderAddressSanitizer) GTEST_SKIP() << "resident memory tells nothing under AddressSanitizer, whose leak checker tells instead";
  auto& dashboard = Start({"--keep-answers", "0"});
  const auto resident = [&] { return platform::ResidentBytes(dashboard.process().Id()).value_or(0); };
  for (int i = 0; i < 10; ++i) dashboard.Devices();
  const auto afterTen = resident();
  for (int i = 10; i < 100; ++i) dashboard.Devices();
  const auto afterHundred = resident();
  ASSERT_GT(afterTen, 0u);
  EXPECT_LE(afterHundred, afterTen * 11 / 10) << afterTen / 1024 << " KiB after 10 refreshes";
}

enum class StopWay { Interrupt, Terminate, SessionEnd };

struct Stopping {
  const char* name;
  StopWay way;
};

class DashboardStopTest : public DashboardTest, public ::testing::WithParamInterface<Stopping> {};

// Ctrl+C and SIGTERM (a Linux SIGINT reaches a program under Wine as the
// console's event), and on Windows the end of the user's session.
TEST_P(DashboardStopTest, StopsCleanly) {
  const auto way = GetParam().way;
  if (way == StopWay::SessionEnd && testing::OnSimulatedDevice()) {
    GTEST_SKIP() << (underWine() ? "only a program under Wine can end the session of one"
                                 : "on Linux the session's end is SIGTERM");
  }
  if (way != StopWay::SessionEnd && !testing::OnSimulatedDevice())
    GTEST_SKIP() << "Wine delivers no console events to a program it started";
  if (way == StopWay::Terminate && underWine())
    GTEST_SKIP() << "SIGTERM is not a Windows program's: Wine ends the program at once";
  auto& dashboard = Start();
  if (way == StopWay::SessionEnd) {
    EXPECT_TRUE(platform::EndSessionFor(client::DashboardSessionTitle(dashboard.port())));
  } else {
    dashboard.process().RequestStop(way == StopWay::Interrupt ? platform::StopRequest::Interrupt
                                                              : platform::StopRequest::Terminate);
  }
  EXPECT_EQ(dashboard.process().WaitForExit(std::chrono::seconds(30)), client::kExitDone) << dashboard.Output();
  EXPECT_NE(dashboard.Output().find("marvoxctl dashboard: stopped"), std::string::npos) << dashboard.Output();
}

INSTANTIATE_TEST_SUITE_P(Ways, DashboardStopTest,
                         ::testing::ValuesIn(std::vector<Stopping>{
                             {"Interrupted", StopWay::Interrupt},
                             {"Terminated", StopWay::Terminate},
                             {"AtTheSessionsEnd", StopWay::SessionEnd},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvox
