#include <gtest/gtest.h>

#include "test_device.h"

namespace marvox {
namespace {

class SystemInfoTest : public testing::DeviceTest {};

// The record is 276 bytes: a size field that claims more (the extended
// record's 284, say) must not have the system write past it.
TEST_F(SystemInfoTest, VersionQueryTakesOnlyTheRecordItDefines) {
  platform::OsVersionRecord record{};
  record.size = sizeof record;
  EXPECT_TRUE(platform().system.QueryVersion(record));
  EXPECT_NE(record.majorVersion, 0u);
  for (const std::uint32_t size : {284u, 275u, 0u}) {
    platform::OsVersionRecord other{};
    other.size = size;
    EXPECT_FALSE(platform().system.QueryVersion(other)) << size;
  }
}

}  // namespace
}  // namespace marvox
