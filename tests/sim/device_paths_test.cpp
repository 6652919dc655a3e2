#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "marvox/sim/device.h"
#include "test_device.h"

namespace marvox {
namespace {

class DevicePathsTest : public testing::DeviceTest {};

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

// Any thread of a device process may ask which device it is on while others
// read the environment: no answer writes it. Without a device named there,
// the default is taken.
TEST_F(DevicePathsTest, TheDeviceIsReadFromTheEnvironmentNeverWrittenToIt) {
  const std::string own = std::getenv(sim::kDeviceVariable);
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> ownDataHome = dataHome ? std::optional<std::string>(dataHome) : std::nullopt;
  const auto data = HostPath(ScratchPath(u"data"));
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  unsetenv(sim::kDeviceVariable);
  const auto chosen = sim::CurrentDeviceFolder();
  platform::OsVersionRecord version{};
  version.size = sizeof version;
  const bool answered = platform().system.QueryVersion(version);
  const char* written = std::getenv(sim::kDeviceVariable);
  const std::optional<std::string> left = written ? std::optional<std::string>(written) : std::nullopt;
  setenv(sim::kDeviceVariable, own.c_str(), 1);
  if (ownDataHome) setenv("XDG_DATA_HOME", ownDataHome->c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(chosen, data / "marvox-remote" / "device");
  EXPECT_TRUE(answered);
  EXPECT_EQ(left, std::nullopt);
}

TEST_F(DevicePathsTest, DotsInsideNamesAreOrdinary) {
  EXPECT_TRUE(sim::HostPath(u"\\Temp\\..name"));
  EXPECT_TRUE(sim::HostPath(u"\\Temp\\a..b"));
}

}  // namespace
}  // namespace marvox
