#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "marvox/text/utf16.h"
#include "test_device.h"
#if MARVOX_SIMULATED_DEVICE
#include "marvox/sim/device.h"
#endif

namespace marvox {
namespace {

class SharedMemoryTest : public testing::DeviceTest {
protected:
  // A name of this test's own: Windows has one namespace for the machine.
  void SetUp() override {
    DeviceTest::SetUp();
    static std::atomic<int> count = 0;
    name_ = u"MarvoxTestBlock-" + text::FromAscii(std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                                  "-" + std::to_string(count++));
  }

  struct Held {
    platform::SharedBlockHandle block;
    platform::SharedView view;
  };

  Held Open() {
    auto& shared = platform().sharedMemory;
    const auto block = shared.CreateOrOpen(name_, 512);
    EXPECT_TRUE(block);
    const auto view = block ? shared.MapView(*block) : std::nullopt;
    EXPECT_TRUE(view);
    EXPECT_GE(view ? view->size : 0, 512u);
    return {block.value_or(0), view.value_or(platform::SharedView{})};
  }

  void Release(const Held& held) {
    platform().sharedMemory.Unmap(held.view);
    platform().sharedMemory.Close(held.block);
  }

  std::u16string name_;
};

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

TEST_F(SharedMemoryTest, TheBlockExistsWhileItIsHeld) {
  MARVOX_SIMULATED_DEVICE_ONLY("asks the simulated device whether a block exists");
#if MARVOX_SIMULATED_DEVICE
  EXPECT_FALSE(sim::SharedBlockExists(name_));
  const auto held = Open();
  EXPECT_TRUE(sim::SharedBlockExists(name_));
  platform().sharedMemory.Close(held.block);
  EXPECT_TRUE(sim::SharedBlockExists(name_)) << "its view still holds it";
  platform().sharedMemory.Unmap(held.view);
  EXPECT_FALSE(sim::SharedBlockExists(name_));
#endif
}

TEST_F(SharedMemoryTest, TwoDevicesNeverShareABlock) {
  MARVOX_SIMULATED_DEVICE_ONLY("there is one Windows machine");
#if MARVOX_SIMULATED_DEVICE
  const auto here = Open();
  here.view.bytes[0] = 'D';
  const auto ownDevice = sim::SelectedDeviceFolder();
  const auto other = std::filesystem::path(ownDevice.string() + "-other");
  sim::CreateDevice(other, {});
  sim::UseDevice(other);
  const auto there = Open();
  EXPECT_EQ(there.view.bytes[0], 0);
  Release(there);
  sim::UseDevice(ownDevice);
  std::filesystem::remove_all(other);
  Release(here);
#endif
}

}  // namespace
}  // namespace marvox
