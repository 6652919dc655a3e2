#include <gtest/gtest.h>

#include "desktop_tool.h"
#include "marvox/host_platform/environment.h"
#include "marvox/text/utf16.h"
#include "service_fixture.h"

namespace marvox {
namespace {

// The shared table of remote calls made by a desktop tool through rapi.dll
// and the device service, by the 64-bit and the 32-bit build of the tool.
class CallTableThroughBridgeTest : public testing::ServiceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CallTableThroughBridgeTest, EveryCallGivesItsReply) {
  if (testing::OnSimulatedDevice()) GTEST_SKIP() << "Windows only: rapi.dll is a Windows library";
  const auto build = testing::FindDesktopToolBuild(GetParam());
  if (!build) GTEST_SKIP() << "the 32-bit build has not been made (cmake --build --preset windows-x86)";
  ASSERT_TRUE(StartService().started());
  platform::SetEnvironmentValue("APPDATA", HostPath(ScratchPath(u"AppData")).string());
  platform::SetEnvironmentValue("MARVOX_HOST", std::nullopt);
  platform::SetEnvironmentValue("MARVOX_PORT", std::to_string(service().port()));
  platform::SetEnvironmentValue("MARVOX_TOKEN_FILE", service().tokenFile().string());
  const auto folder = text::ToUtf8(ScratchPath(u"")).value_or("");
  const auto run = testing::RunDesktopTool(*build, {"init", "calls", folder, "uninit"},
                                           HostPath(ScratchPath(u"tool.output")));
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.lines.size(), 4u) << run.output;
  EXPECT_EQ(run.lines[0], "init: 0x00000000, last error 0");
  EXPECT_EQ(run.lines[1], "calls: 20 of 20 replies as the table says") << run.output;
  EXPECT_EQ(run.lines[2], "uninit: 0x00000000, last error 0");
  // Each request (14 calls take one) released, each reply (20) a live block.
  EXPECT_EQ(run.lines[3], "blocks: 14 input blocks released, 20 output blocks live LocalAlloc blocks of their size, 0 left");
}

INSTANTIATE_TEST_SUITE_P(Builds, CallTableThroughBridgeTest, ::testing::ValuesIn(testing::DesktopToolBuildNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace marvox
