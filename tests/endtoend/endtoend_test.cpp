#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <thread>

#include "certificate_pin.h"
#include "client_runs.h"
#include "pins.h"
#include "replies.h"
#include "requests.h"
#include "service_client.h"
#include "marvox/text/utf16.h"
#include "module_calls.h"
#include "service_fixture.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using client::kExitDone;
using client::kExitNegative;
using testing::Bytes;

// Every subcommand through marvoxctl against the running service: the
// service of this build, and on Linux also the Windows build under Wine.
class EndToEndTest : public testing::ServiceTest, public ::testing::WithParamInterface<std::string> {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    const auto build = wine() ? testing::WineServiceBuild() : testing::ThisServiceBuild();
    if (!build) GTEST_SKIP() << "the Windows build has not been made (cmake --build --preset windows)";
    build_ = *build;
    ASSERT_TRUE(StartService({}, build_).started());
  }

  // A runtime that a failed test left running under Wine is beyond this
  // machine's process list; the service stops it.
  void TearDown() override {
    if (wine() && build_.program.has_filename()) Client({"runtime", "stop"});
    ServiceTest::TearDown();
  }

  bool wine() const { return GetParam() == "WindowsBuildUnderWine"; }

  // The stand-in runtime of the service's build, at a device path.
  void InstallServicesRuntime(std::u16string_view devicePath) {
    if (!wine()) return InstallRuntime(devicePath);
    fs::create_directories(HostPath(devicePath).parent_path());
    fs::copy_file(build_.executable("marvox-runtime"), HostPath(devicePath));
  }
  const testing::ServiceBuild& build() const { return build_; }
  // Whether the service's device is the simulated one (else Windows).
  bool simulated() const { return testing::OnSimulatedDevice() && !wine(); }

  testing::ClientRun Client(std::vector<std::string> arguments) { return testing::RunClient(service(), arguments); }

  // The path the service's device knows a scratch file by; HostPath of
  // ScratchPath(name) is where the test finds it.
  std::string DevicePath(std::u16string_view name) const {
    if (wine()) return build_.pathForService(HostPath(ScratchPath(name)));
    return text::ToUtf8(ScratchPath(name)).value_or("");
  }

  std::string FileBytes(std::u16string_view name) const {
    std::ifstream in(HostPath(ScratchPath(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A value name of this test's own, under a key that the tests share.
  std::string ValueName() const {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 40) + "-" +
           GetParam();
  }

  testing::ServiceBuild build_;
};

// The runtime through marvoxctl: status, start, reload, post and stop, and
// what the stand-in runtime received.
TEST_P(EndToEndTest, RuntimeStartedDrivenAndStopped) {
  const auto program = ScratchPath(u"Panel\\BIN\\Marvox.EXE");
  InstallServicesRuntime(program);
  const auto isRunning = [&] { return Client({"runtime", "status"}).status == kExitDone; };

  const auto before = Client({"runtime", "status"});
  EXPECT_EQ(before.status, kExitNegative);
  EXPECT_EQ(before.out, "the runtime is not running\n");
  const auto started = Client({"runtime", "start", DevicePath(u"Panel")});
  EXPECT_EQ(started.status, kExitDone) << started.out << started.err;
  EXPECT_EQ(started.out, "the runtime was launched\n");
  ASSERT_TRUE(testing::Eventually(isRunning));
  const auto again = Client({"runtime", "start", DevicePath(u"Panel")});
  EXPECT_EQ(again.status, kExitNegative);
  EXPECT_EQ(again.out, "the runtime is already running: nothing was launched\n");

  EXPECT_EQ(Client({"runtime", "reload"}).status, kExitDone);
  const auto posted = Client({"--json", "runtime", "post", "0x5DC", "7", "-1"});
  EXPECT_EQ(posted.status, kExitDone);
  EXPECT_EQ(nlohmann::json::parse(posted.out)["posted"], true);
  EXPECT_EQ(Client({"runtime", "stop"}).out, "asked the runtime to stop, if it runs\n");
  ASSERT_TRUE(testing::Eventually([&] { return !isRunning(); }));
  const auto notPosted = Client({"runtime", "post", "16"});
  EXPECT_EQ(notPosted.status, kExitNegative);
  EXPECT_EQ(notPosted.out, "the runtime is not running: nothing was posted\n");

  const testing::RuntimeJournal journal(HostPath(program).string() + ".journal");
  ASSERT_TRUE(journal.WaitForEnd());
  EXPECT_FALSE(journal.Read().hasCommandLine);
  EXPECT_EQ(journal.Read().messages,
            (std::vector<testing::JournalMessage>{testing::Posted(1363, 2), testing::Posted(1500, 7, 0xFFFFFFFF),
                                                  testing::Posted(1418), testing::Posted(16)}));
}

TEST_P(EndToEndTest, RuntimeThatCannotBeLaunched) {
  const auto run = Client({"runtime", "start", DevicePath(u"Nowhere\\Marvox.exe")});
  EXPECT_EQ(run.status, kExitNegative) << run.err;
  EXPECT_NE(run.out.find("the runtime could not be launched"), std::string::npos) << run.out;
}

// Tasks through marvoxctl: the runtime launched with one, then asked about,
// handed and ended others; and what the stand-in runtime received.
TEST_P(EndToEndTest, TasksStartedCheckedAndEnded) {
  const auto program = ScratchPath(u"Panel\\BIN\\Marvox.EXE");
  InstallServicesRuntime(program);
  const auto notRunning = Client({"task", "check", "Pump", "Mixer"});
  EXPECT_EQ(notRunning.status, kExitDone) << notRunning.err;
  EXPECT_EQ(notRunning.out, "Pump: 0 (not running, or the runtime is not running)\n"
                            "Mixer: 0 (not running, or the runtime is not running)\n");

  const auto launched = Client({"task", "start", DevicePath(u"Panel"), "Pump"});
  EXPECT_EQ(launched.status, kExitDone) << launched.out << launched.err;
  EXPECT_NE(launched.out.find("(answer 1)"), std::string::npos) << launched.out;
  ASSERT_TRUE(testing::Eventually([&] { return Client({"runtime", "status"}).status == kExitDone; }));

  const auto checked = Client({"--json", "task", "check", "Pump", "Mixer"});
  EXPECT_EQ(nlohmann::json::parse(checked.out)["tasks"],
            nlohmann::json::parse(R"([{"task":"Pump","answer":1},{"task":"Mixer","answer":0}])"));
  EXPECT_EQ(Client({"task", "start", DevicePath(u"Elsewhere"), "Mixer"}).status, kExitDone);
  const auto ended = Client({"task", "end", "Pump"});
  EXPECT_EQ(ended.status, kExitDone);
  EXPECT_EQ(ended.out, "the runtime was asked to end task Pump (answer 1)\n");
  const auto endedAgain = Client({"task", "end", "Pump"});
  EXPECT_EQ(endedAgain.status, kExitNegative);
  EXPECT_NE(endedAgain.out.find("task Pump was not ended"), std::string::npos) << endedAgain.out;
  EXPECT_EQ(Client({"runtime", "stop"}).status, kExitDone);

  const testing::RuntimeJournal journal(HostPath(program).string() + ".journal");
  ASSERT_TRUE(journal.WaitForEnd());
  EXPECT_EQ(journal.Read().commandLine, u"/start:Pump");
  EXPECT_EQ(journal.Read().messages,
            (std::vector<testing::JournalMessage>{testing::Sent(1037, 1, u"Pump"), testing::Sent(1037, 1, u"Mixer"),
                                                  testing::Sent(1037, 0, u"Mixer"), testing::Sent(1037, 2, u"Pump"),
                                                  testing::Sent(1037, 2, u"Pump"), testing::Posted(1418),
                                                  testing::Posted(16)}));
}

TEST_P(EndToEndTest, DeviceInfoDescribesTheDevice) {
  const auto run = Client({"device", "info"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_NE(run.out.find("processor: ARMV4I\ncode: 47\ncharacter set: UNICODE\n"), std::string::npos) << run.out;
  // The simulated device is a Windows CE 5.0; under Wine the platform is not Windows CE.
  EXPECT_NE(run.out.find(simulated() ? "operating system: WINCE 5.0" : "operating system: not Windows CE"),
            std::string::npos)
      << run.out;
}

TEST_P(EndToEndTest, DeviceLocaleAndVersion) {
  const auto locale = Client({"device", "locale"});
  EXPECT_EQ(locale.status, kExitDone) << locale.err;
  EXPECT_EQ(locale.out, "locale 1033, English (United States)\n");
  const auto version = Client({"--json", "device", "version"});
  EXPECT_EQ(version.status, kExitDone) << version.err;
  const auto json = nlohmann::json::parse(version.out);
  EXPECT_EQ(json["version"], 10);
  EXPECT_EQ(json["call"], "CeGetDLLVersion");
  EXPECT_EQ(json["reply"], "0A 00 00 00");
}

TEST_P(EndToEndTest, RawSendsTheBytesAsTheyAre) {
  const auto run = Client({"raw", "CeGetDLLVersion", "FF"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_NE(run.out.find("hex:   0A 00 00 00"), std::string::npos) << run.out;
  const auto unknown = Client({"raw", "CeFormatDisk"});
  EXPECT_EQ(unknown.status, client::kExitConnection);
  EXPECT_NE(unknown.err.find("CeFormatDisk: the device service refused: the name is not one of the module's remote calls"),
            std::string::npos)
      << unknown.err;
}

TEST_P(EndToEndTest, TraceShowsTheBytes) {
  const auto run = Client({"--trace", "registry", "get", "HKLM", "Software\\MarvoxEndToEnd", "Missing"});
  EXPECT_NE(run.err.find("request CeGetRegValue, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("reply, 4 bytes: 06 32 00 00"), std::string::npos) << run.err;
}

TEST_P(EndToEndTest, ProfileSetCreatesTheFileAndGetReadsIt) {
  const auto file = DevicePath(u"panel.ini");
  const auto set = Client({"profile", "set", file, "Display", "Brightness", "80"});
  EXPECT_EQ(set.status, kExitDone) << set.err;
  EXPECT_EQ(set.out, "the value was written\n");
  EXPECT_EQ(FileBytes(u"panel.ini"), "\xFF\xFE" + testing::Utf16Text(u"[Display]\r\nBrightness=80\r\n"));

  const auto text = Client({"profile", "get", file, "display", "BRIGHTNESS"});
  EXPECT_EQ(text.status, kExitDone) << text.err;
  EXPECT_EQ(text.out, "80\n");
  const auto number = Client({"--json", "profile", "get-number", file, "Display", "Brightness"});
  EXPECT_EQ(nlohmann::json::parse(number.out)["value"], 80);
  const auto fallback = Client({"profile", "get-number", file, "Display", "Contrast", "--default", "-7"});
  EXPECT_EQ(fallback.out, "-7\n");
  const auto defaultText = Client({"profile", "get", file, "Display", "Contrast", "--default", "none"});
  EXPECT_EQ(defaultText.out, "none\n");
}

TEST_P(EndToEndTest, ProfileSetThatCannotWriteIsNegative) {
  MakeDeviceFolder(ScratchPath(u"folder.ini"));
  const auto run = Client({"profile", "set", DevicePath(u"folder.ini"), "S", "K", "V"});
  EXPECT_EQ(run.status, kExitNegative) << run.out << run.err;
  EXPECT_NE(run.out.find("the value was not written"), std::string::npos) << run.out;
}

TEST_P(EndToEndTest, RegistrySetThenGet) {
  const auto name = ValueName();
  const auto set = Client({"registry", "set", "HKCU", "Software\\MarvoxEndToEnd", name, "hello world"});
  EXPECT_EQ(set.status, kExitDone) << set.err;
  EXPECT_EQ(set.out, "the value was set\n");
  const auto get = Client({"registry", "get", "HKEY_CURRENT_USER", "Software", "--sub-key", "MarvoxEndToEnd", name});
  EXPECT_EQ(get.status, kExitDone) << get.err;
  EXPECT_EQ(get.out, "hello world\n");
  if (wine()) return;
  // The same value as the device's registry holds it.
  auto& registry = platform().registry;
  platform::RegistryKey key = 0;
  ASSERT_EQ(registry.OpenKey(0x80000001, u"Software\\MarvoxEndToEnd", platform::kKeyQueryValue, key), 0);
  std::uint8_t data[64] = {};
  std::uint32_t type = 0, size = sizeof data;
  EXPECT_EQ(registry.QueryValue(key, *text::FromUtf8(name), type, data, size), 0);
  registry.CloseKey(key);
  EXPECT_EQ(type, platform::kRegistryString);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), testing::Utf16Text(u"hello world") + std::string(2, '\0'));
}

TEST_P(EndToEndTest, RegistryRefusalsInWords) {
  const auto root = Client({"registry", "get", "HKEY_NOWHERE", "Software", "x"});
  EXPECT_EQ(root.status, kExitNegative);
  EXPECT_NE(root.out.find("the root key is not one of the four"), std::string::npos) << root.out;
  const auto missing = Client({"--json", "registry", "get", "HKLM", "Software\\MarvoxEndToEnd\\Nowhere", "x"});
  EXPECT_EQ(missing.status, kExitNegative);
  EXPECT_EQ(nlohmann::json::parse(missing.out)["status"], "2");
}

TEST_P(EndToEndTest, RegistrySave) {
  const auto run = Client({"registry", "save", DevicePath(u"registry.bak")});
  if (simulated()) {
    EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
    EXPECT_EQ(run.out, "the registry was saved\n");
    EXPECT_TRUE(fs::is_regular_file(HostPath(ScratchPath(u"registry.bak"))));
  } else {
    // A desktop has no registry-copy function.
    EXPECT_EQ(run.status, kExitNegative) << run.out << run.err;
    EXPECT_NE(run.out.find("the registry was not saved"), std::string::npos) << run.out;
  }
}

TEST_P(EndToEndTest, ComRegisterRunsTheServersRegistration) {
  fs::copy_file(build_.library("marvox-test-server-registers"), HostPath(ScratchPath(u"server.dll")));
  fs::copy_file(build_.library("marvox-test-server-answers-one"), HostPath(ScratchPath(u"other.ocx")));
  const auto registered = Client({"com", "register", DevicePath(u"server.dll")});
  EXPECT_EQ(registered.status, kExitDone) << registered.out << registered.err;
  EXPECT_EQ(registered.out, "the server registered itself\n");
  const auto failed = Client({"--json", "com", "register", DevicePath(u"other.ocx")});
  EXPECT_EQ(failed.status, kExitNegative);
  EXPECT_EQ(nlohmann::json::parse(failed.out)["registered"], false);
}

// 16 clients at once, each with calls of its own, each getting its own replies.
TEST_P(EndToEndTest, SixteenClientsAtOnceGetTheirOwnReplies) {
  constexpr int kClients = 16, kRounds = 8;
  for (int i = 0; i < kClients; ++i) {
    const auto name = u"client" + text::FromAscii(std::to_string(i)) + u".ini";
    WriteDeviceFile(ScratchPath(name), "[Client]\r\nName=value-" + std::to_string(i) + "\r\n");
  }
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      const auto fail = [&](const std::string& what) {
        if (failures[i].empty()) failures[i] = what;
      };
      try {
        client::ServiceClient connection("127.0.0.1", service().port(), testing::CredentialsOf(service()), std::chrono::seconds(60));
        const auto valueName = "client-" + std::to_string(i) + "-" + GetParam();
        const auto profile = DevicePath(u"client" + text::FromAscii(std::to_string(i)) + u".ini");
        for (int round = 0; round < kRounds; ++round) {
          const auto data = "client " + std::to_string(i) + " round " + std::to_string(round);
          const auto set = client::DecodeRegistrySet(connection.Call(
              "CeSetRegValue", client::RegistryRequest("HKCU", "Software\\MarvoxConcurrency", "", valueName, data)));
          if (set.outcome != client::Outcome::Done) fail("set: " + set.words);
          const auto get = client::DecodeRegistryGet(connection.Call(
              "CeGetRegValue", client::RegistryRequest("HKCU", "Software\\MarvoxConcurrency", "", valueName, "")));
          if (get.words != data) fail("get: " + get.words + " instead of " + data);
          const auto read = client::DecodeProfileText(
              connection.Call("CeMyGetPrivateProfileString", client::ProfileReadRequest(profile, "Client", "Name", "")));
          if (read.words != "value-" + std::to_string(i)) fail("profile: " + read.words);
          if (connection.Call("CeGetDLLVersion", {}) != Bytes{10, 0, 0, 0}) fail("version");
          if (client::DecodeLocale(connection.Call("CeGetUserDefaultLCID", {})).words.rfind("locale 1033", 0) != 0)
            fail("locale");
        }
      } catch (const std::exception& error) {
        fail(error.what());
      }
    });
  }
  for (auto& thread : clients) thread.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(failures[i], "") << "client " << i;
}

// Ctrl+C at the service's terminal: on Linux also for the Windows build,
// whose SIGINT Wine turns into the console's event.
TEST_P(EndToEndTest, StopsCleanlyWhenInterrupted) {
  if (!testing::OnSimulatedDevice()) GTEST_SKIP() << "Wine delivers no console events to a service it started";
  auto idle = Authenticated();
  EXPECT_EQ(service().Stop(platform::StopRequest::Interrupt), 0) << service().Log();
  EXPECT_EQ(testing::ErrorOf(idle->Read()), protocol::ErrorCode::ShuttingDown);
  EXPECT_NE(service().Log().find("stopped"), std::string::npos) << service().Log();
}

// A token file whose pin differs in its last digit, as a copy made before
// the panel was set up again would: refused before anything of the client's
// is sent, the service's certificate and the pin both named.
TEST_P(EndToEndTest, PinOffByItsLastDigitIsRefused) {
  const auto pin = testing::OffByTheLastDigit(service().pin());
  const auto tokenFile = HostPath(ScratchPath(u"stale.token"));
  ASSERT_TRUE(pairing::WriteTokenFile(tokenFile, service().token(), pin));
  std::ostringstream out, err;
  const int status = client::RunMarvoxctl(
      {"--port", std::to_string(service().port()), "--token-file", tokenFile.string(), "device", "version"}, out, err);
  EXPECT_EQ(status, client::kExitConnection);
  EXPECT_NE(err.str().find("showed a certificate with the fingerprint " + service().pin() +
                           ", but the token file pins " + pin),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(testing::Eventually([&] { return service().Log().find("bad certificate") != std::string::npos; }))
      << service().Log();
  EXPECT_EQ(service().Log().find("authenticated"), std::string::npos) << service().Log();
}

std::vector<std::string> Builds() {
  std::vector<std::string> builds = {"ThisBuild"};
  if (testing::OnSimulatedDevice()) builds.push_back("WindowsBuildUnderWine");
  return builds;
}

INSTANTIATE_TEST_SUITE_P(Services, EndToEndTest, ::testing::ValuesIn(Builds()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace marvox
