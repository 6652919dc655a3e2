// The simulated device's shared-memory blocks, as it keeps them: one
// namespace per device, a block alive while a handle or a view holds it.
#include <gtest/gtest.h>

#include <filesystem>

#include "marvox/sim/device.h"
#include "shared_memory_fixture.h"

namespace marvox {
namespace {

using testing::SharedMemoryTest;

TEST_F(SharedMemoryTest, TheBlockExistsWhileItIsHeld) {
  EXPECT_FALSE(sim::SharedBlockExists(name_));
  const auto held = Open();
  EXPECT_TRUE(sim::SharedBlockExists(name_));
  platform().sharedMemory.Close(held.block);
  EXPECT_TRUE(sim::SharedBlockExists(name_)) << "its view still holds it";
  platform().sharedMemory.Unmap(held.view);
  EXPECT_FALSE(sim::SharedBlockExists(name_));
}

TEST_F(SharedMemoryTest, TwoDevicesNeverShareABlock) {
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
}

}  // namespace
}  // namespace marvox
