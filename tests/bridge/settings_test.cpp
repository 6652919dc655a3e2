#include "bridge_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace marvox::bridge {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using Variables = std::map<std::string, std::string>;

SettingsOutcome Parse(std::string_view file, const Variables& variables = {}) {
  return ParseSettings(file, fs::path("settings"), [&](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
}

std::string Utf16File(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(BridgeSettingsTest, WithoutFileOrEnvironmentTheLocalServiceWithItsToken) {
  const auto outcome = Parse("");
  ASSERT_TRUE(outcome.settings) << outcome.problem;
  EXPECT_EQ(outcome.settings->host, "127.0.0.1");
  EXPECT_EQ(outcome.settings->port, 9870);
  EXPECT_TRUE(outcome.settings->tokenFile.empty());
  EXPECT_EQ(outcome.settings->timeout, milliseconds(30'000));
  EXPECT_EQ(outcome.settings->moduleNames, std::vector<std::u16string>{u"marvoxremote.dll"});
}

TEST(BridgeSettingsTest, TheFileSetsEveryKey) {
  const auto outcome = Parse(
      "; a panel across the network, through a tunnel\r\n"
      "[other]\r\nport = 1\r\n"
      "[Bridge]\r\n"
      "Host = panel-17\r\n"
      "PORT=9871\r\n"
      "token-file = panel-17.token\r\n"
      "timeout = 2.5\r\n"
      "modules = RemCtrl.dll; Marvox_CE.DLL ,\r\n"
      "plain = no\r\n"
      "# done\r\n");
  ASSERT_TRUE(outcome.settings) << outcome.problem;
  EXPECT_EQ(outcome.settings->host, "panel-17");
  EXPECT_EQ(outcome.settings->port, 9871);
  // Beside the settings file.
  EXPECT_EQ(outcome.settings->tokenFile, fs::path("settings") / "panel-17.token");
  EXPECT_EQ(outcome.settings->timeout, milliseconds(2500));
  EXPECT_EQ(outcome.settings->moduleNames,
            (std::vector<std::u16string>{u"marvoxremote.dll", u"RemCtrl.dll", u"Marvox_CE.DLL"}));
  EXPECT_FALSE(outcome.settings->plain);
}

TEST(BridgeSettingsTest, TheEnvironmentGoesOverTheFile) {
  const auto outcome = Parse("[bridge]\nhost = panel-17\nport = 9871\ntoken-file = file.token\nplain = yes\n",
                             {{"MARVOX_HOST", "127.0.0.1"}, {"MARVOX_PORT", "9999"}, {"MARVOX_TOKEN_FILE", "env.token"},
                              {"MARVOX_PLAIN", "0"}});
  ASSERT_TRUE(outcome.settings) << outcome.problem;
  EXPECT_FALSE(outcome.settings->plain);
  EXPECT_EQ(outcome.settings->host, "127.0.0.1");
  EXPECT_EQ(outcome.settings->port, 9999);
  // As the process names it, not beside the settings file.
  EXPECT_EQ(outcome.settings->tokenFile, fs::path("env.token"));
}

TEST(BridgeSettingsTest, UnicodeFileAsNotepadSavesIt) {
  const auto outcome = Parse(Utf16File(u"[bridge]\r\nhost = pr\u00FCfstand\r\nmodules = Pr\u00FCf.dll\r\n"));
  ASSERT_TRUE(outcome.settings) << outcome.problem;
  EXPECT_EQ(outcome.settings->host, "pr\xC3\xBC" "fstand");
  EXPECT_EQ(outcome.settings->moduleNames.back(), u"Pr\u00FCf.dll");
}

TEST(BridgeSettingsTest, NoTimeLimitIsZero) {
  const auto outcome = Parse("[bridge]\ntimeout = 0\n");
  ASSERT_TRUE(outcome.settings) << outcome.problem;
  EXPECT_EQ(outcome.settings->timeout, milliseconds(0));
}

struct ProblemCase {
  const char* name;
  std::string file;
  Variables variables;
  const char* says;
};

class SettingsProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(SettingsProblemTest, IsRefusedSayingWhy) {
  const auto outcome = Parse(GetParam().file, GetParam().variables);
  EXPECT_FALSE(outcome.settings);
  EXPECT_NE(outcome.problem.find(GetParam().says), std::string::npos) << outcome.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsProblemTest,
    ::testing::ValuesIn(std::vector<ProblemCase>{
        {"PortZero", "[bridge]\nport = 0\n", {}, "line 2 of the settings file: the port 0 is not a number from 1 to 65535"},
        {"PortTooLarge", "[bridge]\nport = 65536\n", {}, "the port 65536"},
        {"PortWithLetters", "[bridge]\nport = 98x\n", {}, "the port 98x"},
        {"PortOfTheEnvironment", "", {{"MARVOX_PORT", "ninety"}}, "MARVOX_PORT: the port ninety"},
        {"NegativeTimeout", "[bridge]\ntimeout = -1\n", {}, "the timeout -1"},
        {"TimeoutOverADay", "[bridge]\ntimeout = 86401\n", {}, "the timeout 86401"},
        {"EmptyHost", "[bridge]\nhost =\n", {}, "the host is empty"},
        {"ModuleNameWithAFolder", "[bridge]\nmodules = \\Windows\\RemCtrl.dll\n", {}, "is a path, not a file name"},
        {"MisspeltKey", "[bridge]\nprot = 9871\n", {}, "there is no setting prot"},
        {"PlainNeitherYesNorNo", "[bridge]\nplain = maybe\n", {}, "plain is maybe, neither yes nor no"},
        // The token would cross the network in the clear.
        {"PlainToAnotherMachine", "[bridge]\nhost = panel-17\nplain = yes\n", {},
         "plain = yes: plain text is spoken to this machine's loopback only"},
        {"PlainOfTheEnvironmentToAnotherMachine", "[bridge]\nhost = 10.0.2.13\n", {{"MARVOX_PLAIN", "1"}},
         "plain = yes: plain text is spoken to this machine's loopback only"},
        {"LineWithoutEquals", "[bridge]\nhost\n", {}, "no '=' in host"},
        {"NotText", "[bridge]\nhost = \xC3\x28\n", {}, "neither UTF-8 nor UTF-16"},
        {"Utf16UnpairedSurrogate", Utf16File(u"[bridge]\r\nhost = \xD800\r\n"), {}, "neither UTF-8 nor UTF-16"},
        {"Utf16HalfAUnitAtTheEnd", Utf16File(u"[bridge]\r\nport = 9871\r\n") + "\n", {}, "neither UTF-8 nor UTF-16"},
    }),
    [](const auto& info) { return info.param.name; });

struct NameCase {
  const char* name;
  std::u16string_view dllPath;
  bool forwarded;
};

class ModuleNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ModuleNameTest, ForwardsTheModulesFileNamesOnly) {
  EXPECT_EQ(NamesTheModule(GetParam().dllPath, {u"marvoxremote.dll", u"RemCtrl.dll"}), GetParam().forwarded);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ModuleNameTest,
    ::testing::ValuesIn(std::vector<NameCase>{
        {"DevicePath", u"\\Windows\\marvoxremote.dll", true},
        {"OtherLetterCase", u"\\WINDOWS\\MarvoxRemote.DLL", true},
        {"FileNameAlone", u"marvoxremote.dll", true},
        {"ForwardSlashes", u"/Windows/marvoxremote.dll", true},
        {"AcceptedBySetting", u"\\Storage Card\\remctrl.dll", true},
        {"OtherModule", u"\\Windows\\rapisrv.dll", false},
        {"NameInsideAnother", u"\\Windows\\xmarvoxremote.dll", false},
        {"NameAsAFolder", u"\\marvoxremote.dll\\other.dll", false},
        {"NoFileName", u"\\Windows\\", false},
        {"Nothing", u"", false},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::bridge
