#include <gtest/gtest.h>

#include "test_device.h"
#if MARVOX_SIMULATED_DEVICE
#include "marvox/sim/device.h"
#endif

namespace marvox {
namespace {

class DevicePathsTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MARVOX_SIMULATED_DEVICE_ONLY("device paths map into the device folder");
  }
};

#if MARVOX_SIMULATED_DEVICE
TEST_F(DevicePathsTest, NamesMatchWithoutRegardToCase) {
  WriteDeviceFile(u"\\Program Files\\Panel\\Setup.INI", "x");
  const auto expected = HostPath(u"\\Program Files\\Panel\\Setup.INI");
  EXPECT_EQ(sim::HostPath(u"\\program files\\PANEL\\setup.ini"), expected);
  EXPECT_EQ(sim::HostPath(u"Program Files/Panel\\\\Setup.INI"), expected) << "no leading separator, doubled ones";
}

TEST_F(DevicePathsTest, NewNamesKeepTheirCase) {
  MakeDeviceFolder(u"\\Temp");
  EXPECT_EQ(sim::HostPath(u"\\TEMP\\New.txt")->filename(), "New.txt");
  EXPECT_EQ(sim::HostPath(u"\\TEMP\\New.txt")->parent_path().filename(), "Temp");
}

TEST_F(DevicePathsTest, NoPathLeavesTheDevice) {
  for (const auto* path : {u"\\..\\outside", u"\\Windows\\..\\..\\etc", u"..", u"\\Temp\\.\\x", u"a/../b"}) {
    EXPECT_FALSE(sim::HostPath(path)) << std::filesystem::path(std::u16string(path)).string();
  }
  EXPECT_FALSE(sim::HostPath(std::u16string(1, u'\xD800'))) << "unpaired surrogate";
}

TEST_F(DevicePathsTest, DotsInsideNamesAreOrdinary) {
  EXPECT_TRUE(sim::HostPath(u"\\Temp\\..name"));
  EXPECT_TRUE(sim::HostPath(u"\\Temp\\a..b"));
}
#endif

}  // namespace
}  // namespace marvox
