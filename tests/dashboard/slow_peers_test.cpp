// The dashboard against peers that hold on: clients that send a request's
// header a byte at a time, and devices that sit on their calls.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "dashboard_fixture.h"
#include "silent_listener.h"

namespace marvox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DashboardTest;

// The start of a request that is never finished.
constexpr std::string_view kEndlessHeader = "GET /dashboard.css HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";

char EndlessHeaderByte(std::size_t index) { return index < kEndlessHeader.size() ? kEndlessHeader[index] : 'a'; }

// Connections without the key, each sending the same endless header at a
// byte a second while it lives.
class Tricklers {
public:
  Tricklers(std::uint16_t port, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) connections_.push_back(std::make_unique<testing::HttpConnection>(port));
    thread_ = std::thread([this] {
      for (std::size_t sent = 0; !stopping_; ++sent) {
        for (auto& connection : connections_) connection->SendRaw(std::string(1, EndlessHeaderByte(sent)));
        for (int tenth = 0; tenth < 10 && !stopping_; ++tenth) std::this_thread::sleep_for(100ms);
      }
    });
  }
  ~Tricklers() {
    stopping_ = true;
    thread_.join();
  }

private:
  std::vector<std::unique_ptr<testing::HttpConnection>> connections_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

struct Strangers {
  const char* name;
  std::size_t connections;
};

class StrangersTest : public DashboardTest, public ::testing::WithParamInterface<Strangers> {};

TEST_P(StrangersTest, NeverKeepTheKeyedUserWaiting) {
  auto& dashboard = Start();
  const Tricklers tricklers(dashboard.port(), GetParam().connections);
  std::this_thread::sleep_for(2s);  // each has begun its header
  for (int ask = 0; ask < 3; ++ask) {
    const auto begun = Clock::now();
    const auto answer = testing::HttpExchange(dashboard.port(), "GET", "/dashboard.css?key=" + dashboard.key(), {}, {}, 20s);
    ASSERT_TRUE(answer) << "no answer within 20 s while strangers trickle";
    EXPECT_EQ(answer->status, 200);
    EXPECT_LT(Clock::now() - begun, 5s);
    std::this_thread::sleep_for(1s);
  }
}

INSTANTIATE_TEST_SUITE_P(Trickling, StrangersTest,
                         ::testing::ValuesIn(std::vector<Strangers>{
                             {"SixtyFourConnections", 64},
                             {"MoreThanTheStrangersPlaces", 300},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTest, ClosesAConnectionWhoseHeaderIsNotWholeWithinFiveSeconds) {
  auto& dashboard = Start();
  testing::HttpConnection trickler(dashboard.port());
  const auto begun = Clock::now();
  bool closed = false;
  for (std::size_t sent = 0; !closed && Clock::now() - begun < 20s; ++sent) {
    trickler.SendRaw(std::string(1, EndlessHeaderByte(sent)));
    closed = trickler.ClosedWithin(1s);
  }
  const auto lasted = Clock::now() - begun;
  EXPECT_TRUE(closed) << "still open after 20 s";
  EXPECT_GE(lasted, 4s);
  EXPECT_LE(lasted, 12s);
}

struct Oversized {
  const char* name;
  std::string method;
  std::size_t headerBytes, bodyBytes;
  int status;
};

class OversizedTest : public DashboardTest, public ::testing::WithParamInterface<Oversized> {};

TEST_P(OversizedTest, IsRefusedAndClosed) {
  auto& dashboard = Start();
  const auto& oversized = GetParam();
  testing::HttpConnection connection(dashboard.port());
  const auto answer = connection.Exchange(
      oversized.method, "/api/command",
      {{"X-Dashboard-Key", dashboard.key()}, {"Content-Type", "application/json"},
       {"X-Padding", std::string(oversized.headerBytes, 'p')}},
      std::string(oversized.bodyBytes, ' '));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, oversized.status) << answer->body;
  EXPECT_FALSE(answer->keepAlive);
  EXPECT_TRUE(connection.ClosedWithin(5s));
}

INSTANTIATE_TEST_SUITE_P(Requests, OversizedTest,
                         ::testing::ValuesIn(std::vector<Oversized>{
                             {"HeaderOver8KiB", "GET", 9 * 1024, 0, 431},
                             {"BodyOver64KiB", "POST", 0, 65 * 1024, 413},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries named before the panels, so that a queue in the inventory's order
// would reach them first.
void AddSilentDevices(testing::SimulatedFleet& fleet, const testing::SilentListener& silent, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) fleet.AddSilent("a-silent-" + std::to_string(10 + i), silent.port());
}

nlohmann::json Named(const nlohmann::json& devices, const std::string& name) {
  for (const auto& device : devices) {
    if (device["name"] == name) return device;
  }
  return {};
}

TEST_F(DashboardTest, SilentDevicesDoNotKeepAPanelFromBeingAsked) {
  const testing::SilentListener silent;
  AddSilentDevices(*fleet_, silent, 32);
  auto& dashboard = Start({"--timeout", "0"});
  const auto begun = Clock::now();
  nlohmann::json panel;
  while (Clock::now() - begun < 20s) {
    const auto asked = Clock::now();
    panel = Named(dashboard.Devices(), "panel-01");
    EXPECT_LT(Clock::now() - asked, 5s) << "a refresh kept the page waiting";
    if (panel["state"] == "reachable") break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(panel["state"], "reachable") << panel.dump();
  EXPECT_LT(Clock::now() - begun, 10s);
  EXPECT_GE(silent.taken(), 16u);
}

TEST_F(DashboardTest, FailingDevicesTakeAtMostHalfTheWorkers) {
  const testing::SilentListener silent;
  AddSilentDevices(*fleet_, silent, 8);
  auto& dashboard = Start({"--parallel", "2", "--timeout", "1", "--keep-answers", "0"});
  // Until each has been asked once: then the silent ones are known to fail.
  EXPECT_TRUE(testing::Eventually([&] {
    const auto devices = dashboard.Devices();
    return std::all_of(devices.begin(), devices.end(),
                       [](const nlohmann::json& device) { return device["state"] != "not asked yet"; });
  }));
  for (int refresh = 0; refresh < 4; ++refresh) {
    const auto panel = Named(dashboard.Devices(), "panel-01");
    ASSERT_TRUE(panel["seenSecondsAgo"].is_number()) << panel.dump();
    EXPECT_LT(panel["seenSecondsAgo"].get<double>(), 3.5) << "refresh " << refresh;
  }
}

TEST_F(DashboardTest, CommandsThatSitOnTheirCallsHoldUpNoOtherDeviceAndEndAtThirtySeconds) {
  const testing::SilentListener silent;
  AddSilentDevices(*fleet_, silent, 1);
  auto& dashboard = Start({"--timeout", "0"});
  const auto sent = Clock::now();
  std::vector<std::future<std::optional<testing::HttpAnswer>>> sitting;
  for (const auto* task : {"Pump", "Valve", "Mixer", "Press"}) {
    sitting.push_back(std::async(std::launch::async, [&dashboard, task] {
      const nlohmann::json command = {{"device", "a-silent-10"}, {"command", "task check"}, {"fields", {{"tasks", {task}}}}};
      auto headers = dashboard.Keyed();
      headers.emplace_back("Content-Type", "application/json");
      return testing::HttpExchange(dashboard.port(), "POST", "/api/command", headers, command.dump(), 60s);
    }));
  }
  std::this_thread::sleep_for(1s);
  const auto asked = Clock::now();
  const auto read = dashboard.Command({{"device", "panel-01"}, {"command", "profile get"},
                                       {"fields", {{"file", "\\p.ini"}, {"section", "S"}, {"key", "K"}, {"default", "none"}}}});
  EXPECT_EQ(read["status"], "done") << read.dump();
  const auto devices = dashboard.Devices();
  EXPECT_LT(Clock::now() - asked, 5s);
  EXPECT_EQ(Named(devices, "panel-02")["state"], "reachable") << devices.dump();

  for (auto& answer : sitting) {
    const auto answered = answer.get();
    ASSERT_TRUE(answered) << "no answer within 60 s";
    EXPECT_EQ(answered->status, 200);
    EXPECT_EQ(nlohmann::json::parse(answered->body)["status"], "unreachable") << answered->body;
  }
  const auto lasted = Clock::now() - sent;
  EXPECT_GE(lasted, 25s);
  EXPECT_LE(lasted, 50s);
}

}  // namespace
}  // namespace marvox
