#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "marvox/text/utf16.h"
#include "test_device.h"

namespace marvox::testing {

// A shared-memory block of each test's own, 512 bytes, and its views.
class SharedMemoryTest : public DeviceTest {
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

}  // namespace marvox::testing
