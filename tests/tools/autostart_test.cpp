#include <gtest/gtest.h>

#include "command_line_fixture.h"
#include "frame_socket.h"
#include "marvox/host/service_token.h"
#include "marvox/host_platform/autostart.h"
#include "marvox/host_platform/session_end.h"
#include "session_title.h"
#include "stand_in_runtime.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;

// marvox-device registered to start at logon, as a user sets up a panel.
class AutostartTest : public CommandLineTest {
protected:
  void TearDown() override {
    platform::UnregisterLogonStart("marvox-device");
    CommandLineTest::TearDown();
  }
  fs::path Scratch(std::u16string_view name) const { return HostPath(ScratchPath(name)); }
};

TEST_F(AutostartTest, SimulatedDeviceHasNoLogon) {
  if (!testing::OnSimulatedDevice()) GTEST_SKIP() << "on Windows autostart registers the service";
  const auto run = Run("marvox-device", {"autostart", "install"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("autostart is for a panel that runs desktop Windows"), std::string::npos) << run.output;
}

// What the registration holds starts a service that answers a client, and
// the end of the user's session stops it as SIGINT does: the idle client is
// told, the service says so in its log beside the token, and it exits with 0.
TEST_F(AutostartTest, RegisteredCommandServesUntilTheSessionEnds) {
  if (testing::OnSimulatedDevice()) GTEST_SKIP() << "Windows only: the simulated device has no logon";
  const auto tokenFile = Scratch(u"panel\\service.token"), portFile = Scratch(u"service.port");
  const auto installed =
      Run("marvox-device", {"autostart", "install", "--port", "0", "--port-file", portFile.string(), "--token-file",
                            tokenFile.string()});
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_NE(installed.output.find("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
            std::string::npos)
      << installed.output;
  EXPECT_NE(installed.output.find("can start any program and load any library as this user"), std::string::npos);

  const auto command = platform::RegisteredLogonCommand("marvox-device");
  ASSERT_TRUE(command);
  EXPECT_NE(command->find("marvox-device-session.exe\" \"--in\" "), std::string::npos) << *command;
  const auto logFile = tokenFile.parent_path() / "service.log";
  EXPECT_NE(command->find("\"serve\" \"--port\" \"0\""), std::string::npos) << *command;
  EXPECT_NE(command->find("\"--log-file\" \"" + logFile.string() + "\""), std::string::npos) << *command;

  const auto session = platform::HostProcess::StartCommandLine(*command);
  ASSERT_TRUE(session);
  std::uint16_t port = 0;
  ASSERT_TRUE(testing::Eventually([&] { return (std::ifstream(portFile) >> port) && port != 0; }));
  const auto token = host::ReadServiceToken(tokenFile);
  ASSERT_TRUE(token.token && token.certificateSha256) << token.problem;
  testing::FrameSocket client(port, *token.certificateSha256), idle(port, *token.certificateSha256);
  ASSERT_TRUE(client.Hello(*token.token));
  ASSERT_TRUE(idle.Hello(*token.token));
  EXPECT_EQ(client.Call("CeGetDLLVersion"), (protocol::Bytes{10, 0, 0, 0}));

  EXPECT_TRUE(platform::EndSessionFor(service::SessionWatchTitle(port)));
  EXPECT_EQ(testing::ErrorOf(idle.Read()), protocol::ErrorCode::ShuttingDown);
  EXPECT_EQ(session->WaitForExit(30s), 0);
  std::ifstream in(logFile);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  for (const auto* line : {"listening on", "the user's session ends", "stopping: running calls are answered first",
                           "stopped"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " is not in\n" << log;

  const auto removed = Run("marvox-device", {"autostart", "uninstall"});
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_FALSE(platform::RegisteredLogonCommand("marvox-device"));
}

}  // namespace
}  // namespace marvox
