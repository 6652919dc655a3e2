#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tasks/task_channel.h"
#include "client_runs.h"
#include "replies.h"
#include "requests.h"
#include "service_client.h"
#include "service_fixture.h"

namespace marvox {
namespace {

using namespace std::chrono_literals;
using protocol::Bytes;

class BlockedCallTest : public testing::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    StartRuntime();
    ASSERT_TRUE(StartService().started());
    // The task exchanges of all callers take turns under this device-wide
    // lock; held here, it keeps a task call waiting as a slow runtime would.
    lock_ = platform().locks.Acquire(tasks::kTaskExchangeLockName, 10s);
    ASSERT_TRUE(lock_);
    waiting_ = std::thread([this] {
      try {
        client::ServiceClient client("127.0.0.1", service().port(), testing::CredentialsOf(service()), 60s);
        reply_ = client.Call("CeCheckTasksRunning", client::CheckTasksRequest({"Pump"}));
      } catch (const std::exception& error) {
        failure_ = error.what();
      }
      answered_ = true;
    });
    // Time for the call to reach the lock; it cannot be answered before
    // the lock is released.
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(answered_) << failure_;
  }

  void TearDown() override {
    Release();
    if (waiting_.joinable()) waiting_.join();
    ServiceTest::TearDown();
  }

  void Release() {
    if (lock_) platform().locks.Release(*std::exchange(lock_, std::nullopt));
  }

  std::optional<platform::LockHandle> lock_;
  std::thread waiting_;
  std::atomic<bool> answered_ = false;
  std::optional<Bytes> reply_;
  std::string failure_;
};

TEST_F(BlockedCallTest, HoldsUpNoOtherConnection) {
  client::ServiceClient other("127.0.0.1", service().port(), testing::CredentialsOf(service()), 10s);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(other.Call("CeGetDLLVersion", {}), (Bytes{10, 0, 0, 0}));
    EXPECT_EQ(other.Call("CeGetRemStatus", {}), (Bytes{6, 1}));
  }
  EXPECT_FALSE(answered_);
  Release();
  waiting_.join();
  EXPECT_EQ(reply_, (Bytes{6, 1, 0})) << failure_;
}

// Replies on one connection keep the order of its calls: one sent behind a
// call that waits waits with it.
TEST_F(BlockedCallTest, CallSentBehindAWaitingOneIsAnsweredAfterIt) {
  auto connection = service().Connect();
  auto& client = *connection;
  ASSERT_TRUE(client.Hello(service().token()));
  auto both = protocol::EncodeCall("CeCheckTasksRunning", client::CheckTasksRequest({"Pump"}));
  const auto version = protocol::EncodeCall("CeGetDLLVersion", {});
  both.insert(both.end(), version.begin(), version.end());
  client.Send(both);
  EXPECT_FALSE(client.Read(300ms));
  EXPECT_TRUE(client.TimedOut());
  Release();
  const auto first = client.Read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body, (Bytes{6, 1, 0}));
  const auto second = client.Read();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, (Bytes{10, 0, 0, 0}));
}

TEST_F(BlockedCallTest, StopLetsTheRunningCallFinish) {
  if (!testing::OnSimulatedDevice()) GTEST_SKIP() << "no console events under Wine";
  auto connection = service().Connect();
  auto& idle = *connection;
  ASSERT_TRUE(idle.Hello(service().token()));
  service().process().RequestStop(platform::StopRequest::Terminate);
  EXPECT_EQ(testing::ErrorOf(idle.Read()), protocol::ErrorCode::ShuttingDown);
  // Still running while the call waits.
  EXPECT_FALSE(service().process().WaitForExit(300ms));
  EXPECT_FALSE(answered_);
  Release();
  waiting_.join();
  EXPECT_EQ(reply_, (Bytes{6, 1, 0})) << failure_;
  EXPECT_EQ(service().process().WaitForExit(20s), 0) << service().Log();
}

}  // namespace
}  // namespace marvox
