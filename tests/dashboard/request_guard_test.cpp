#include "dashboard/request_guard.h"

#include <gtest/gtest.h>

namespace marvox::client {
namespace {

const std::string kKey(64, 'b');

struct Seen {
  const char* name;
  RequestSeen request;
  int refusedWith;  // 0: served
};

class RequestGuardTest : public ::testing::TestWithParam<Seen> {};

TEST_P(RequestGuardTest, ServesOnlyTheListeningAddressWithTheKey) {
  const RequestGuard guard("127.0.0.1:9880", 9880, kKey);
  const auto refusal = guard.Check(GetParam().request);
  EXPECT_EQ(refusal ? refusal->status : 0, GetParam().refusedWith) << (refusal ? refusal->reason : "");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestGuardTest,
    ::testing::ValuesIn(std::vector<Seen>{
        {"Page", {"GET", "127.0.0.1:9880", "", "", kKey}, 0},
        {"Action", {"POST", "127.0.0.1:9880", "http://127.0.0.1:9880", "application/json", kKey}, 0},
        {"NoKey", {"GET", "127.0.0.1:9880", "", "", ""}, 403},
        {"WrongKey", {"GET", "127.0.0.1:9880", "", "", std::string(64, 'c')}, 403},
        {"KeyCut", {"GET", "127.0.0.1:9880", "", "", kKey.substr(1)}, 403},
        {"ForeignHost", {"GET", "evil.example", "", "", kKey}, 421},
        {"NameRebindingToLoopback", {"GET", "rebound.example:9880", "", "", kKey}, 421},
        {"Localhost", {"GET", "localhost:9880", "", "", kKey}, 421},
        {"NoHost", {"GET", "", "", "", kKey}, 421},
        {"OtherPort", {"GET", "127.0.0.1:9881", "", "", kKey}, 421},
        {"ForeignOrigin", {"POST", "127.0.0.1:9880", "http://evil.example", "application/json", kKey}, 403},
        {"FormPost", {"POST", "127.0.0.1:9880", "", "application/x-www-form-urlencoded", kKey}, 415},
        {"OtherMethod", {"DELETE", "127.0.0.1:9880", "", "", kKey}, 405},
    }),
    [](const auto& info) { return info.param.name; });

TEST(RequestGuardPortTest, TheDefaultPortMayGoUnsaid) {
  const RequestGuard guard("127.0.0.1:80", 80, kKey);
  EXPECT_FALSE(guard.Check({"GET", "127.0.0.1", "", "", kKey}));
  EXPECT_TRUE(guard.Check({"GET", "127.0.0.1:8080", "", "", kKey}));
}

TEST(DashboardKeyTest, IsFreshEachTime) {
  const auto key = FreshDashboardKey();
  EXPECT_EQ(key.size(), 64u);
  EXPECT_NE(key, FreshDashboardKey());
}

}  // namespace
}  // namespace marvox::client
