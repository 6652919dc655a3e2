#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shared_memory_fixture.h"
#include "test_device.h"

namespace marvox {
namespace {

using testing::SharedMemoryTest;

TEST_F(SharedMemoryTest, OpenersShareTheBytes) {
  const auto first = Open();
  first.view.bytes[0] = 'M';
  first.view.bytes[511] = 'X';
  const auto second = Open();
  EXPECT_EQ(second.view.bytes[0], 'M');
  EXPECT_EQ(second.view.bytes[511], 'X');
  second.view.bytes[1] = 'Y';
  EXPECT_EQ(first.view.bytes[1], 'Y');
  Release(second);
  Release(first);
}

TEST_F(SharedMemoryTest, ABlockNobodyHoldsStartsAgainZeroFilled) {
  const auto first = Open();
  std::fill_n(first.view.bytes, 512, 0xA5);
  Release(first);
  const auto again = Open();
  EXPECT_EQ(std::count(again.view.bytes, again.view.bytes + 512, 0), 512);
  Release(again);
}

TEST_F(SharedMemoryTest, AViewKeepsTheBlockWhenItsHandleIsClosed) {
  MARVOX_SIMULATED_DEVICE_ONLY("Windows takes the name away with the last handle; a view keeps only its memory");
  const auto first = Open();
  first.view.bytes[0] = 'V';
  platform().sharedMemory.Close(first.block);
  const auto second = Open();
  EXPECT_EQ(second.view.bytes[0], 'V');
  Release(second);
  platform().sharedMemory.Unmap(first.view);
}

// Openers and closers coming and going never restart a block that is held.
TEST_F(SharedMemoryTest, ComingAndGoingNeverRestartsAHeldBlock) {
  const auto holder = Open();
  holder.view.bytes[7] = 'H';
  std::atomic<int> restarts = 0;
  std::vector<std::thread> visitors;
  for (int t = 0; t < 4; ++t) {
    visitors.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const auto visit = Open();
        if (visit.view.bytes[7] != 'H') ++restarts;
        Release(visit);
      }
    });
  }
  for (auto& visitor : visitors) visitor.join();
  EXPECT_EQ(restarts, 0);
  Release(holder);
}

}  // namespace
}  // namespace marvox
