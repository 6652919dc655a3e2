#include <gtest/gtest.h>

#include "command_line_fixture.h"

namespace marvox {
namespace {

struct UsageErrorCase {
  const char* name;
  const char* tool;
  std::vector<std::string> arguments;
  const char* says;
};

class UsageErrorTest : public CommandLineTest, public ::testing::WithParamInterface<UsageErrorCase> {};

TEST_P(UsageErrorTest, ExitsWithStatusTwoSayingWhy) {
  if (std::string_view(GetParam().tool) == "marvox-sim") {
    MARVOX_SIMULATED_DEVICE_ONLY("marvox-sim makes simulated devices");
  }
  const auto run = Run(GetParam().tool, GetParam().arguments);
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find(GetParam().says), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, UsageErrorTest,
    ::testing::ValuesIn(std::vector<UsageErrorCase>{
        {"InvokeWithoutCall", "marvox-device", {"invoke"}, "call is required"},
        {"InvokeWithHexAndFields", "marvox-device", {"invoke", "CeGetDLLVersion", "--hex", "0A", "Pump"}, "excludes"},
        {"InvokeWithMalformedHex", "marvox-device", {"invoke", "CeGetDLLVersion", "--hex", "0A0"},
         "the request is not hex bytes: 0A0"},
        {"UnknownCall", "marvox-device", {"invoke", "CeFormatDisk"}, "is not one of the module's remote calls"},
        {"ServeWithoutAnAddress", "marvox-device", {"serve", "--listen", "panel"}, "panel is not an IP address"},
        // Checked at once, not at the next logon.
        {"AutostartWithAServeOptionOutOfRange", "marvox-device", {"autostart", "install", "--idle-timeout", "0"},
         "--idle-timeout"},
        {"AutostartWithoutWhatToDo", "marvox-device", {"autostart"}, "A subcommand is required"},
        {"SimulatorOption", "marvox-sim", {"create", "--locale", "German"}, "--locale"},
        {"SimulatorVersion", "marvox-sim", {"create", "--os", "4"}, "--os takes major.minor"},
        {"SimulatorVolumeWithoutAHostFolder", "marvox-sim", {"create", "--volume", "\\Card"}, "--volume takes"},
        {"SimulatorVolumeAtTheRoot", "marvox-sim", {"create", "--volume", "\\=/tmp"}, "--volume takes"},
        {"SimulatorListOfAKeyWithoutItsRoot", "marvox-sim", {"registry", "list", "HKLM\\Software"},
         "a key starts with a root key name"},
    }),
    [](const auto& info) { return info.param.name; });

// Nothing is put between the directory and BIN\Marvox.EXE by the module either.
TEST_F(CommandLineTest, RuntimeInstalledIntoADirectoryWithoutItsClosingBackslash) {
  MARVOX_SIMULATED_DEVICE_ONLY("marvox-sim makes simulated devices");
  const auto run = Run("marvox-sim", {"install-runtime", "--dir", "\\Panel"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(HostPath(u"\\Panel\\BIN\\Marvox.EXE"))) << run.output;
}

TEST_F(CommandLineTest, SimulatorMountsAVolumeThatTheRuntimeGoesOnto) {
  MARVOX_SIMULATED_DEVICE_ONLY("marvox-sim makes simulated devices");
  const auto card = HostPath(u"\\").parent_path().string() + "-card";
  const auto created = Run("marvox-sim", {"create", "--volume", "\\Storage Card=" + card});
  EXPECT_EQ(created.status, 0) << created.output;
  EXPECT_TRUE(std::filesystem::is_directory(card)) << created.output;
  const auto installed = Run("marvox-sim", {"install-runtime", "--dir", "\\storage card"});
  EXPECT_EQ(installed.status, 0) << installed.output;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(card) / "BIN" / "Marvox.EXE")) << installed.output;
  const auto shown = Run("marvox-sim", {"show"});
  EXPECT_NE(shown.output.find("volume: \\Storage Card = " + card), std::string::npos) << shown.output;
  std::filesystem::remove_all(card);
}

// A folder of the device that links out of it is no place to install into.
TEST_F(CommandLineTest, RuntimeIsNotInstalledThroughALink) {
  MARVOX_SIMULATED_DEVICE_ONLY("marvox-sim makes simulated devices");
  const auto outside = HostPath(u"\\").parent_path().string() + "-outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, HostPath(u"\\Panel"));
  const auto run = Run("marvox-sim", {"install-runtime", "--dir", "\\Panel\\"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(std::filesystem::is_empty(outside)) << run.output;
  std::filesystem::remove_all(outside);
}

}  // namespace
}  // namespace marvox
