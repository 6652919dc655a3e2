#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <asio.hpp>

#include "bytes.h"
#include "certificate_pin.h"
#include "desktop_tool.h"
#include "frames.h"
#include "marvox/host_platform/environment.h"
#include "marvox/host_platform/secrets.h"
#include "module_calls.h"
#include "pins.h"
#include "scripted_service.h"
#include "service_fixture.h"
#include "stand_in_runtime.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using protocol::Bytes;

// What the tool reaches.
enum class Service {
  Device,              // this build's device service
  PlainDevice,         // the device service, started with --plain
  ModuleWithoutCalls,  // the device service with a library that exports none of the calls
  IdleOneSecond,       // the device service, which ends connections silent for a second
  None,                // nothing listens
  Silent,              // takes connections and never answers
  Scripted,            // a ScriptedService with the scenario's script
};
// The token file the tool is given: the service's; another token; none;
// the service's token with a pin off by its last digit.
enum class Token { Service, Wrong, Missing, StalePin };

struct Scenario {
  const char* name;
  Service service;
  std::vector<std::string> steps;
  // What the tool says, before its count of blocks; {go} as in the steps.
  std::vector<std::string> says;
  std::string settings = {};  // bridge.ini; none when empty
  Token token = Token::Service;
  testing::Script script = {};
  // The service's log holds this, when given.
  const char* logHas = nullptr;
  // The number of calls the service logged, when not negative.
  int callsLogged = -1;
};

const std::string kModule = "\\Windows\\marvoxremote.dll";
const std::string kInitDone = "init: 0x00000000, last error 0";
const std::string kUninitDone = "uninit: 0x00000000, last error 0";
const std::string kVersionDone = "invoke CeGetDLLVersion: 0x00000000, last error 0, reply 0A 00 00 00";
const std::string kNotInitialised = "invoke CeGetDLLVersion: 0x8000FFFF, last error 21";
const std::string kNoErrors = "errors: CeRapiGetError 0x00000000, CeGetLastError 0";
// A profile lookup in a file that is not there: the default.
const std::string kNumberRequest = tools::FormatHex(testing::Utf16(u"S\tK\t7\t\\nowhere.ini"));

std::vector<std::string> Version() { return {"invoke", kModule, "CeGetDLLVersion", ""}; }
std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> steps;
  for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

std::vector<Scenario> Scenarios() {
  const auto version = Version();
  return {
      {"InvokeBeforeAnyInit", Service::Device,
       Steps({version, {"invoke", kModule, "CeMyGetPrivateProfileInt", kNumberRequest, "errors"}}),
       {kNotInitialised, "invoke CeMyGetPrivateProfileInt: 0x8000FFFF, last error 21",
        "errors: CeRapiGetError 0x00000000, CeGetLastError 21"}},
      {"CallsOfTheModuleAreDone", Service::Device,
       Steps({{"init"}, version, {"invoke", kModule, "CeMyGetPrivateProfileInt", kNumberRequest, "errors", "uninit"}}),
       {kInitDone, kVersionDone, "invoke CeMyGetPrivateProfileInt: 0x00000000, last error 0, reply 07 00 00 00",
        kNoErrors, kUninitDone}},
      {"OtherModuleIsNotCalled", Service::Device,
       Steps({{"init", "invoke", "\\Windows\\rapisrv.dll", "CeGetDLLVersion", ""},
              {"invoke", "", "CeMyGetPrivateProfileInt", kNumberRequest},
              {"invoke", "\\WINDOWS\\MARVOXREMOTE.DLL", "CeGetDLLVersion", "", "uninit"}}),
       {kInitDone, "invoke CeGetDLLVersion: 0x80070002, last error 2",
        "invoke CeMyGetPrivateProfileInt: 0x80070002, last error 2", kVersionDone, kUninitDone},
       {}, Token::Service, {}, nullptr, 1},
      {"ModuleNameFromTheSettings", Service::Device,
       {"init", "invoke", "\\Storage Card\\remctrl.dll", "CeGetDLLVersion", "", "uninit"},
       {kInitDone, kVersionDone, kUninitDone}, "[bridge]\r\nmodules = RemCtrl.dll\r\n"},
      {"FunctionTheServiceRefuses", Service::Device,
       Steps({{"init", "invoke", kModule, "CeFormatDisk", "", "invoke", kModule, std::string(65, 'A'), ""},
              version, {"errors", "uninit"}}),
       {kInitDone, "invoke CeFormatDisk: 0x8007007F, last error 127",
        "invoke " + std::string(65, 'A') + ": 0x8007007F, last error 127", kVersionDone, kNoErrors, kUninitDone},
       {}, Token::Service, {}, "refused the call CeFormatDisk"},
      {"FunctionTheModuleLacks", Service::ModuleWithoutCalls, Steps({{"init"}, version, {"uninit"}}),
       {kInitDone, "invoke CeGetDLLVersion: 0x8007007F, last error 127", kUninitDone}},
      {"NoPlaceForTheReply", Service::Device,
       Steps({{"init", "invoke-without-output", kModule, "CeMyGetPrivateProfileInt", kNumberRequest}, version,
              {"uninit"}}),
       {kInitDone, "invoke-without-output CeMyGetPrivateProfileInt: 0x80070057, last error 87", kVersionDone,
        kUninitDone},
       {}, Token::Service, {}, nullptr, 1},
      {"StreamModeIsNotOffered", Service::Device, {"init", "invoke-stream", kModule, "CeGetDLLVersion", "uninit"},
       {kInitDone, "invoke-stream CeGetDLLVersion: 0x80004001, last error 50, no stream", kUninitDone}},
      {"NoService", Service::None, Steps({{"init", "errors"}, version, {"uninit"}}),
       {"init: 0x8007274D, last error 10061", "errors: CeRapiGetError 0x8007274D, CeGetLastError 10061",
        kNotInitialised, "uninit: 0x80004005, last error 21"}},
      {"ServiceThatDoesNotAnswerInTime", Service::Silent, {"init"}, {"init: 0x800705B4, last error 1460"},
       "[bridge]\r\ntimeout = 0.5\r\n"},
      {"TokenRefused", Service::Device, {"init", "errors"},
       {"init: 0x80070005, last error 5", "errors: CeRapiGetError 0x80070005, CeGetLastError 5"}, {}, Token::Wrong},
      {"NoTokenFile", Service::Device, {"init"}, {"init: 0x80070005, last error 5"}, {}, Token::Missing},
      // Another service at the address, with a certificate of its own: this panel's token is never shown.
      {"AnotherPanelAtTheAddress", Service::Scripted, {"init", "errors"},
       {"init: 0x80070005, last error 5", "errors: CeRapiGetError 0x80070005, CeGetLastError 5"}, {}, Token::StalePin},
      // The two links, mismatched either way.
      {"PlainServiceOfATlsBridge", Service::PlainDevice, {"init"}, {"init: 0x800704D4, last error 1236"}, {},
       Token::Wrong},
      {"TlsServiceOfAPlainBridge", Service::Device, {"init"}, {"init: 0x800704D4, last error 1236"},
       "[bridge]\r\nplain = yes\r\n", Token::Service, {}, "this service speaks TLS"},
      {"PlainServiceOfAPlainBridge", Service::PlainDevice, Steps({{"init"}, version, {"uninit"}}),
       {kInitDone, kVersionDone, kUninitDone}, "[bridge]\r\nplain = yes\r\n"},
      {"SettingOutOfRange", Service::Device, {"init"}, {"init: 0x8007064A, last error 1610"},
       "[bridge]\r\nport = 99999\r\n"},
      {"EnvironmentOverTheSettingsFile", Service::Device, Steps({{"init"}, version, {"uninit"}}),
       {kInitDone, kVersionDone, kUninitDone}, "[bridge]\r\nport = 1\r\n"},
      // Loading the DLL starts nothing: Winsock must not be started inside DllMain.
      {"WinsockStartedOnFirstUseNotOnLoad", Service::Device, Steps({{"winsock", "init", "winsock"}, version, {"uninit"}}),
       {"winsock: not started", kInitDone, "winsock: started", kVersionDone, kUninitDone}},
      // Nor does unloading it end Winsock: once started, it stays so until the process ends.
      {"WinsockNotEndedOnUnload", Service::Device, Steps({{"init"}, version, {"uninit", "unload", "winsock"}}),
       {kInitDone, kVersionDone, kUninitDone, "winsock: started"}},
      {"InitsAndUninitsCount", Service::Device,
       Steps({{"init", "init", "uninit"}, version, {"uninit"}, version, {"uninit", "init"}, version, {"uninit"}}),
       {kInitDone, kInitDone, kUninitDone, kVersionDone, kUninitDone, kNotInitialised,
        "uninit: 0x80004005, last error 21", kInitDone, kVersionDone, kUninitDone}},
      {"InitExSignalsItsEvent", Service::Device,
       Steps({{"init-ex", "await-init", "event-state"}, version, {"uninit", "event-state"}, version}),
       {"init-ex: 0x00000000, last error 0", "await-init: signalled, hrRapiInit 0x00000000", "event-state: open",
        kVersionDone, kUninitDone, "event-state: closed", kNotInitialised}},
      {"InitExWhileConnected", Service::Device,
       Steps({{"init", "init-ex", "await-init", "uninit", "event-state"}, version, {"uninit"}}),
       {kInitDone, "init-ex: 0x00000000, last error 0", "await-init: signalled, hrRapiInit 0x00000000", kUninitDone,
        "event-state: closed", kVersionDone, kUninitDone}},
      {"InitExWithAWrongSize", Service::Device, Steps({{"init-ex-wrong-size"}, version}),
       {"init-ex: 0x80070057, last error 87", kNotInitialised}},
      {"InitExThatCannotConnect", Service::None, Steps({{"init-ex", "await-init"}, version, {"uninit", "event-state"}}),
       {"init-ex: 0x00000000, last error 0", "await-init: signalled, hrRapiInit 0x8007274D",
        "invoke CeGetDLLVersion: 0x8007274D, last error 10061", kUninitDone, "event-state: closed"}},
      // Without a time limit only the cancel ends the connecting.
      {"UninitCancelsInitEx", Service::Silent, {"init-ex", "uninit", "await-init", "event-state"},
       {"init-ex: 0x00000000, last error 0", kUninitDone, "await-init: signalled, hrRapiInit 0x80004004",
        "event-state: closed"},
       "[bridge]\r\ntimeout = 0\r\n"},
      // The tool waits until the service has ended its silent connection.
      {"ConnectionEndedForSilenceIsMadeAgain", Service::IdleOneSecond,
       Steps({{"init"}, version, {"wait-for", "{go}"}, version, {"errors", "uninit"}}),
       {kInitDone, kVersionDone, "waiting for {go}", kVersionDone, kNoErrors, kUninitDone}, {}, Token::Service, {},
       "[2] authenticated", 2},
      {"ConnectionLostAndNotMadeAgain", Service::Device,
       Steps({{"init"}, version, {"wait-for", "{go}"}, version, {"errors", "uninit"}}),
       {kInitDone, kVersionDone, "waiting for {go}", "invoke CeGetDLLVersion: 0x800704D4, last error 1236",
        "errors: CeRapiGetError 0x8007274D, CeGetLastError 1236", kUninitDone}},
      {"ThreadsTakeTurns", Service::Device, {"init", "threads", "8", "20", kModule, "CeGetDLLVersion", "uninit"},
       {kInitDone, "threads: 160 calls, 0 failed, 160 replies alike", kUninitDone}, {}, Token::Service, {}, nullptr,
       160},
      {"ReplyOfNoBytes", Service::Scripted, Steps({{"init"}, version, {"uninit"}}),
       {kInitDone, "invoke CeGetDLLVersion: 0x00000000, last error 0, reply none", kUninitDone}, {}, Token::Service,
       {.answers = {protocol::EncodeReply({})}}},
      {"CallTheServiceCouldNotCarryThrough", Service::Scripted, Steps({{"init"}, version, version, {"uninit"}}),
       {kInitDone, "invoke CeGetDLLVersion: 0x800704D4, last error 1236", kVersionDone, kUninitDone}, {},
       Token::Service,
       {.answers = {protocol::EncodeError(protocol::ErrorCode::CallFailed, "out of memory"),
                    protocol::EncodeReply(Bytes{10, 0, 0, 0})}}},
      {"AnswerOfAnotherKind", Service::Scripted, Steps({{"init"}, version, {"errors"}}),
       {kInitDone, "invoke CeGetDLLVersion: 0x800704D4, last error 1236",
        "errors: CeRapiGetError 0x800704D4, CeGetLastError 1236"},
       {}, Token::Service, {.answers = {protocol::EncodeWelcome(protocol::kPlainVersion)}}},
      // Each byte of the reply comes within the timeout, the whole reply not: the timeout is the call's deadline.
      {"ReplyDrippedPastTheDeadline", Service::Scripted, Steps({{"init"}, version, {"uninit"}}),
       {kInitDone, "invoke CeGetDLLVersion: 0x800705B4, last error 1460", kUninitDone}, "[bridge]\r\ntimeout = 2\r\n",
       Token::Service, {.answers = {protocol::EncodeReply(Bytes{10, 0, 0, 0})}, .drip = std::chrono::milliseconds(300)}},
      {"WelcomeOfAnotherVersion", Service::Scripted, {"init"}, {"init: 0x800704D4, last error 1236"}, {},
       Token::Service, {.welcome = Bytes{3, 0, 0, 0, 2, 3, 0}}},
      // No more than the call can answer is taken.
      {"ReplyLongerThanTheCallGives", Service::Scripted, Steps({{"init"}, version, {"uninit"}}),
       {kInitDone, "invoke CeGetDLLVersion: 0x800704D4, last error 1236", kUninitDone}, {}, Token::Service,
       {.answers = {protocol::EncodeReply(Bytes(5, 10))}}},
  };
}

std::string Replaced(std::string text, const std::string& go) {
  if (const auto at = text.find("{go}"); at != std::string::npos) text.replace(at, 4, go);
  return text;
}

// A tool built for the platform's remote API, through rapi.dll and the device
// service: each scenario run by the 64-bit and the 32-bit build of the tool.
class DesktopToolTest : public testing::ServiceTest,
                        public ::testing::WithParamInterface<std::tuple<std::string, Scenario>> {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (testing::OnSimulatedDevice()) GTEST_SKIP() << "Windows only: rapi.dll is a Windows library";
    build_ = testing::FindDesktopToolBuild(std::get<0>(GetParam()));
    if (!build_) GTEST_SKIP() << "the 32-bit build has not been made (cmake --build --preset windows-x86)";
  }

  const Scenario& scenario() const { return std::get<1>(GetParam()); }
  fs::path Scratch(std::u16string_view name) const { return HostPath(ScratchPath(name)); }

  // The port the tool is to reach, with whatever listens there.
  std::uint16_t Reach() {
    switch (scenario().service) {
      case Service::Device: return StartService().port();
      case Service::PlainDevice: return StartService({"--plain"}).port();
      case Service::IdleOneSecond: return StartService({"--idle-timeout", "1"}).port();
      case Service::ModuleWithoutCalls: {
        auto build = testing::ThisServiceBuild();
        build.prefix = {"--module", build.library("marvox-test-server-registers").string()};
        return StartService({}, build).port();
      }
      case Service::None: {
        asio::io_context io;
        asio::ip::tcp::acceptor closed(io, {asio::ip::address_v4::loopback(), 0});
        return closed.local_endpoint().port();
      }
      case Service::Silent: scripted_ = std::make_unique<testing::ScriptedService>(testing::Script{.welcomes = false}); break;
      case Service::Scripted: scripted_ = std::make_unique<testing::ScriptedService>(scenario().script); break;
    }
    return scripted_->port();
  }

  fs::path TokenFile() {
    const bool realService = serviceStarted();
    if (scenario().token == Token::Service && realService) return service().tokenFile();
    const auto file = Scratch(u"other.token");
    if (scenario().token == Token::Missing) return file;
    // Another token, pinning the certificate of whatever answers; or off by its last digit.
    auto pin = realService && !service().plain() ? service().pin() : testing::ScriptedService::Pin();
    if (scenario().token == Token::StalePin) pin = testing::OffByTheLastDigit(pin);
    EXPECT_TRUE(pairing::WriteTokenFile(file, std::string(64, '0'), pin));
    return file;
  }

  // The tool's environment: the service's port and token, and a profile of
  // its own, whose settings folder holds the scenario's bridge.ini.
  void PrepareEnvironment(std::uint16_t port, const fs::path& tokenFile) {
    const auto appData = Scratch(u"AppData");
    fs::create_directories(appData / "marvox-remote");
    if (!scenario().settings.empty())
      std::ofstream(appData / "marvox-remote" / "bridge.ini", std::ios::binary) << scenario().settings;
    platform::SetEnvironmentValue("APPDATA", appData.string());
    platform::SetEnvironmentValue("MARVOX_HOST", std::nullopt);
    platform::SetEnvironmentValue("MARVOX_PORT", std::to_string(port));
    platform::SetEnvironmentValue("MARVOX_TOKEN_FILE", tokenFile.string());
  }

  std::optional<testing::DesktopToolBuild> build_;
  std::unique_ptr<testing::ScriptedService> scripted_;
};

TEST_P(DesktopToolTest, SaysWhatTheRemoteApiAnswers) {
  const auto port = Reach();
  ASSERT_NE(port, 0);
  PrepareEnvironment(port, TokenFile());
  const auto go = Scratch(u"go").string();
  std::vector<std::string> steps;
  for (const auto& step : scenario().steps) steps.push_back(Replaced(step, go));
  const auto run = testing::RunDesktopTool(*build_, steps, Scratch(u"tool.output"), [&](const std::string& said) {
    if (said.find("waiting for") == std::string::npos || fs::exists(go)) return;
    if (scenario().service == Service::IdleOneSecond) {
      EXPECT_TRUE(testing::Eventually([&] { return service().Log().find("[1] closing: ") != std::string::npos; }))
          << service().Log();
    } else {
      // The service goes away while the tool waits, and the tool goes on.
      service().process().Kill();
    }
    std::ofstream{go};
  });
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_FALSE(run.lines.empty());
  std::vector<std::string> says;
  for (const auto& line : scenario().says) says.push_back(Replaced(line, go));
  EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.end() - 1), says) << run.output;
  EXPECT_TRUE(run.lines.back().starts_with("blocks: ") && run.lines.back().ends_with(", 0 left")) << run.output;
  if (scripted_ && scenario().token == Token::StalePin) {
    EXPECT_EQ(scripted_->applicationRecords(), 0u);
  }

  if (!serviceStarted()) return;
  const auto log = service().Log();
  if (scenario().logHas) {
    EXPECT_NE(log.find(scenario().logHas), std::string::npos) << log;
  }
  if (scenario().callsLogged >= 0) {
    int calls = 0;
    for (auto at = log.find(" call "); at != std::string::npos; at = log.find(" call ", at + 1)) ++calls;
    EXPECT_EQ(calls, scenario().callsLogged) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DesktopToolTest,
                         ::testing::Combine(::testing::ValuesIn(testing::DesktopToolBuildNames()),
                                            ::testing::ValuesIn(Scenarios())),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace marvox
