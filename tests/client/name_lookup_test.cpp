#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "certificate_pin.h"
#include "marvox/host/service_token.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "scripted_service.h"
#include "test_device.h"

// A host name whose lookup never ends: marvoxctl in a network namespace of
// its own whose name server (on its loopback) takes queries and never
// answers, as a resolver behind a dead link does.
namespace marvox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NameLookupTest : public testing::DeviceTest {
protected:
  fs::path Scratch(std::u16string_view name) const { return HostPath(ScratchPath(name)); }

  // Runs the shell's command line, giving its exit status within patience.
  static std::optional<int> Shell(const std::string& line, const fs::path& output, std::chrono::seconds patience) {
    auto process = platform::HostProcess::StartCommandLine(line, output);
    if (!process) return std::nullopt;
    return process->WaitForExit(patience);
  }
};

TEST_F(NameLookupTest, ALookupThatOutlastsTheDeadlineTimesOutAtIt) {
  MARVOX_SIMULATED_DEVICE_ONLY("network and mount namespaces are Linux's");
  const auto probe = Scratch(u"probe.output");
  if (Shell("unshare --net --mount true", probe, 20s) != 0 || !fs::exists("/usr/bin/python3"))
    GTEST_SKIP() << "needs unshare with the right to make namespaces (root) and /usr/bin/python3";
  const auto token = Scratch(u"service.token");
  ASSERT_TRUE(pairing::WriteTokenFile(token, std::string(64, 'a'), testing::ScriptedService::Pin()));
  // A query waits 30 s for its answer.
  const auto resolver = Scratch(u"resolv.conf"), hosts = Scratch(u"nsswitch.conf");
  std::ofstream(resolver) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
  std::ofstream(hosts) << "hosts: files dns\n";
  const auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
  const auto script = Scratch(u"namespace.sh");
  std::ofstream(script) << "ip link set lo up\n"
                        << "mount --bind " << quoted(resolver) << " /etc/resolv.conf\n"
                        << "mount --bind " << quoted(hosts) << " /etc/nsswitch.conf\n"
                        << "/usr/bin/python3 -c 'import socket, time\n"
                           "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                           "s.bind((\"127.0.0.1\", 53))\n"
                           "time.sleep(60)' &\n"
                        << "sleep 0.5\n"
                        << quoted(platform::ThisProgramFolder() / "marvoxctl") << " --host panel.example.com --token-file "
                        << quoted(token) << " --timeout 1 device version\n"
                        << "status=$?\nkill $!\nexit $status\n";
  const auto line = "unshare --net --mount sh " + quoted(script);
  const auto output = Scratch(u"marvoxctl.output");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Shell(line, output, 60s), 3);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took.count(), 10.0);
  std::ifstream in(output);
  const std::string said(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(said.find("looking up the device service's host panel.example.com timed out: no address within 1.0 s"),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace marvox
