// The Windows build's clients, under Wine, against the Linux build's
// service: one call each, and a pin off by its last digit refused.
#include <gtest/gtest.h>

#include "certificate_pin.h"
#include "marvox/host_platform/environment.h"
#include "pins.h"
#include "program_run.h"
#include "service_fixture.h"

namespace marvox {
namespace {

struct WindowsClient {
  const char* name;
  const char* build;    // of the Windows builds, the one that makes it
  const char* program;
  // Its words for one call, and what it says when it is answered or refused.
  std::vector<std::string> words;
  const char* answered;
  const char* refused;
};

class WindowsClientsTest : public testing::ServiceTest, public ::testing::WithParamInterface<WindowsClient> {
protected:
  // The client with the service's address, naming tokenFile, in both ways
  // it reads them: its options (marvoxctl) and the environment (rapi.dll).
  testing::ProgramRun Run(const testing::ProgramStart& wine, const std::filesystem::path& tokenFile) {
    const auto windowsFile = testing::WindowsPathOf(tokenFile);
    platform::SetEnvironmentValue("MARVOX_PORT", std::to_string(service().port()));
    platform::SetEnvironmentValue("MARVOX_TOKEN_FILE", windowsFile);
    auto words = wine.words;
    words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
    auto run = testing::RunProgram(wine.file, words, std::chrono::minutes(2));
    platform::SetEnvironmentValue("MARVOX_PORT", std::nullopt);
    platform::SetEnvironmentValue("MARVOX_TOKEN_FILE", std::nullopt);
    return run;
  }
};

TEST_P(WindowsClientsTest, CallTheLinuxServiceAndRefuseAnotherPin) {
  MARVOX_SIMULATED_DEVICE_ONLY("the Linux build's service, for the Windows build's clients under Wine");
  const auto wine = testing::UnderWine(GetParam().build, GetParam().program);
  if (!wine) GTEST_SKIP() << GetParam().program << " of build/" << GetParam().build << " has not been made";
  ASSERT_TRUE(StartService().started());
  const auto answered = Run(*wine, service().tokenFile());
  EXPECT_NE(answered.output.find(GetParam().answered), std::string::npos) << answered.output;

  const auto pin = testing::OffByTheLastDigit(service().pin());
  const auto stale = HostPath(ScratchPath(u"stale.token"));
  ASSERT_TRUE(pairing::WriteTokenFile(stale, service().token(), pin));
  const auto refused = Run(*wine, stale);
  EXPECT_NE(refused.output.find(GetParam().refused), std::string::npos) << refused.output;
  const auto log = service().Log();
  EXPECT_EQ(log.find("authenticated"), log.rfind("authenticated")) << "the client with the stale pin was let in:\n"
                                                                   << log;
}

INSTANTIATE_TEST_SUITE_P(
    Clients, WindowsClientsTest,
    ::testing::ValuesIn(std::vector<WindowsClient>{
        {"Marvoxctl", "windows", "marvoxctl.exe", {"device", "version"}, "module interface version 10",
         "showed a certificate with the fingerprint"},
        {"Bridge64", "windows", "marvox-rapi-tool.exe", {"init", "invoke", "\\Windows\\marvoxremote.dll",
          "CeGetDLLVersion", ""}, "reply 0A 00 00 00", "init: 0x80070005, last error 5"},
        {"Bridge32", "windows-x86", "marvox-rapi-tool.exe", {"init", "invoke", "\\Windows\\marvoxremote.dll",
          "CeGetDLLVersion", ""}, "reply 0A 00 00 00", "init: 0x80070005, last error 5"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox
