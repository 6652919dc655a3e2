#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_device.h"

namespace marvox {
namespace {

using namespace std::chrono_literals;

class NamedLocksTest : public testing::DeviceTest {};

TEST_F(NamedLocksTest, ExcludesOtherThreads) {
  auto& locks = platform().locks;
  std::atomic<int> inside = 0, most = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const auto lock = locks.Acquire(u"MarvoxTestLock", std::nullopt);
        ASSERT_TRUE(lock);
        most = std::max(most.load(), ++inside);
        std::this_thread::sleep_for(50us);
        --inside;
        locks.Release(*lock);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most, 1);
}

TEST_F(NamedLocksTest, GivesUpAfterTheTimeout) {
  auto& locks = platform().locks;
  const auto held = locks.Acquire(u"MarvoxTestLock", std::nullopt);
  ASSERT_TRUE(held);
  std::optional<platform::LockHandle> second;
  const auto start = std::chrono::steady_clock::now();
  std::thread([&] { second = locks.Acquire(u"MarvoxTestLock", 100ms); }).join();
  EXPECT_FALSE(second);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  locks.Release(*held);
  std::thread([&] { second = locks.Acquire(u"MarvoxTestLock", 100ms); }).join();
  ASSERT_TRUE(second);
  locks.Release(*second);
}

// A holder that lets go and asks again at once queues behind the one already
// waiting, so that a busy taker cannot keep the lock from it until its wait
// runs out.
TEST_F(NamedLocksTest, AWaiterIsNotOvertakenByAHolderThatAsksAgain) {
  auto& locks = platform().locks;
  // Each turn the holder is busy a while, as a profile rewrite is, then lets
  // go and asks again; the waiter should have its turn at the first chance.
  constexpr int kMostTurns = 20;
  std::atomic<bool> asking = false, waiterHadIt = false;
  auto held = locks.Acquire(u"MarvoxTestLock", std::nullopt);
  ASSERT_TRUE(held);
  std::thread waiter([&] {
    asking = true;
    const auto lock = locks.Acquire(u"MarvoxTestLock", 60s);
    ASSERT_TRUE(lock);
    waiterHadIt = true;
    locks.Release(*lock);
  });
  while (!asking) std::this_thread::yield();
  int turns = 0;
  while (!waiterHadIt && turns < kMostTurns && held) {
    std::this_thread::sleep_for(50ms);
    locks.Release(*held);
    held = locks.Acquire(u"MarvoxTestLock", 60s);
    ++turns;
  }
  ASSERT_TRUE(held);
  locks.Release(*held);
  waiter.join();
  EXPECT_LT(turns, kMostTurns) << "the holder took the lock back every time";
}

TEST_F(NamedLocksTest, DifferentNamesDoNotExclude) {
  auto& locks = platform().locks;
  const auto first = locks.Acquire(u"MarvoxTestLock/one", std::nullopt);
  std::optional<platform::LockHandle> second;
  std::thread([&] { second = locks.Acquire(u"MarvoxTestLock/two", 0ms); }).join();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  locks.Release(*first);
  locks.Release(*second);
}

}  // namespace
}  // namespace marvox
