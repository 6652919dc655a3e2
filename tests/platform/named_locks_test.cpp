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
