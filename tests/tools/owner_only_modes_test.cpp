// What the device-side tools make is their user's alone, whatever the
// umask, and a device folder that others may change is refused.
#include <gtest/gtest.h>

#include "command_line_fixture.h"
#include "file_modes.h"
#include "marvox/host_platform/desktop_user.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using testing::ModeOf;

// 0755, as folders are made under the usual umask.
constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ToolPath(const std::string& tool) {
  return (platform::ThisProgramFolder() / platform::ExecutableFileName(tool)).string();
}

struct FreshHomeCase {
  const char* name;
  const char* umask;
  // A shell script: $SIM and $SERVICE are the tools, $HOME the fresh home.
  const char* script;
  std::vector<const char*> made;  // below the home
};

class FreshHomeTest : public CommandLineTest, public ::testing::WithParamInterface<FreshHomeCase> {
protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    home_ = HostPath(ScratchPath(u"home"));
    // A folder that was there before: it stays as it was.
    fs::create_directories(home_ / ".local");
    fs::permissions(home_ / ".local", kOpen);
  }

  // Runs the script as a user's login shell would, with only the home set.
  ToolRun RunScript(const std::string& umask, const std::string& script) {
    const auto output = home_.parent_path() / "script.output";
    const std::string line = "set -e\numask " + umask + "\nunset MARVOX_DEVICE XDG_DATA_HOME\nexport HOME=" +
                             Quoted(home_.string()) + " SIM=" + Quoted(ToolPath("marvox-sim")) +
                             " SERVICE=" + Quoted(ToolPath("marvox-device")) + "\n" + script;
    const auto process = platform::HostProcess::StartCommandLine(line, output);
    if (!process) return {};
    ToolRun run{process->WaitForExit(60s), {}};
    std::ifstream in(output, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), {});
    return run;
  }

  fs::path home_;
};

TEST_P(FreshHomeTest, EverythingMadeIsItsUsersAlone) {
  MARVOX_SIMULATED_DEVICE_ONLY("file modes and the umask are the Linux host's");
  const auto run = RunScript(GetParam().umask, GetParam().script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const auto* made : GetParam().made) EXPECT_TRUE(fs::exists(home_ / made)) << made << " was not made";
  EXPECT_EQ(ModeOf(home_ / ".local"), "0755") << "an existing folder was changed";
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    const auto& path = entry.path();
    if (path == home_ / ".local") continue;
    // Files are read and written by their owner alone; programs keep their owner's execute bit.
    const auto mode = ModeOf(path);
    if (entry.is_directory()) {
      EXPECT_EQ(mode, "0700") << path;
    } else {
      EXPECT_TRUE(mode == "0600" || mode == "0700") << path << " has mode " << mode;
    }
  }
}

const char* const kSimulatorScript =
    R"("$SIM" create --volume "\Storage Card=$HOME/cards/one" && "$SIM" install-runtime --dir '\Panel\')";
// The service until it listens, then calls that make the device and write into it.
const char* const kServiceScript =
    R"("$SERVICE" serve --port 0 --port-file "$HOME/port" & for i in $(seq 600); do [ -s "$HOME/port" ] && break; )"
    R"(sleep 0.1; done; kill $! && wait $!; )"
    R"("$SERVICE" invoke CeSetRegValue HKEY_LOCAL_MACHINE Software\\Marvox "" Greeting hello && )"
    R"("$SERVICE" invoke CeMyWritePrivateProfileString Display Brightness 80 '\panel.ini')";

std::vector<const char*> Below(std::initializer_list<const char*> names) { return names; }

INSTANTIATE_TEST_SUITE_P(
    Umasks, FreshHomeTest,
    ::testing::ValuesIn(std::vector<FreshHomeCase>{
        {"SimulatorUnderUmask000", "000", kSimulatorScript,
         Below({".local/share/marvox-remote/device/device.conf", ".local/share/marvox-remote/device/service.token",
                ".local/share/marvox-remote/device/files/Windows/coredll.dll",
                ".local/share/marvox-remote/device/files/Storage Card",
                ".local/share/marvox-remote/device/files/Panel/BIN/Marvox.EXE", "cards/one"})},
        {"ServiceUnderUmask000", "000", kServiceScript,
         Below({"port", ".local/share/marvox-remote/device/service.token",
                ".local/share/marvox-remote/device/device.conf", ".local/share/marvox-remote/device/registry.sqlite",
                ".local/share/marvox-remote/device/files/panel.ini"})},
        {"ServiceUnderUmask022", "022", kServiceScript,
         Below({".local/share/marvox-remote/device/registry.sqlite",
                ".local/share/marvox-remote/device/registry.sqlite-wal"})},
    }),
    [](const auto& info) { return info.param.name; });

// What a device folder or a folder above it may be: it is refused when
// another user could change what the device runs.
struct DeviceFolderCase {
  const char* name;
  fs::perms folder;
  fs::perms above;
  bool aboveOwnedByAnother;
  bool folderOwnedByAnother;
  const char* says;  // empty: taken
};

class DeviceFolderTest : public CommandLineTest, public ::testing::WithParamInterface<DeviceFolderCase> {
protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    above_ = HostPath(ScratchPath(u"above"));
    device_ = above_ / "device";
    fs::create_directories(device_);
  }
  void TearDown() override {
    fs::permissions(above_, fs::perms::owner_all);
    CommandLineTest::TearDown();
  }

  // Another user's, through the system's own tool.
  void GiveToAnotherUser(const fs::path& path) {
    const auto chown = platform::HostProcess::Start("/bin/chown", {"nobody", path.string()});
    ASSERT_TRUE(chown && chown->WaitForExit(20s) == 0) << path;
  }

  fs::path above_, device_;
};

TEST_P(DeviceFolderTest, IsRefusedWhenOthersMayChangeIt) {
  MARVOX_SIMULATED_DEVICE_ONLY("a simulated device's folder");
  const auto& row = GetParam();
  if (row.aboveOwnedByAnother || row.folderOwnedByAnother) {
    if (platform::CurrentUserName() != "root") GTEST_SKIP() << "giving a folder to another user takes root";
    if (row.aboveOwnedByAnother) GiveToAnotherUser(above_);
    if (row.folderOwnedByAnother) GiveToAnotherUser(device_);
  }
  fs::permissions(device_, row.folder);
  fs::permissions(above_, row.above);
  const std::string says = row.says;
  for (const auto& [tool, arguments] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"marvox-sim", {"--device", device_.string(), "create"}},
           {"marvox-device", {"--device", device_.string(), "invoke", "CeGetDLLVersion"}},
       }) {
    const auto run = Run(tool, arguments);
    if (says.empty()) {
      EXPECT_EQ(run.status, 0) << tool << ": " << run.output;
      continue;
    }
    EXPECT_EQ(run.status, 1) << tool << ": " << run.output;
    EXPECT_NE(run.output.find(says), std::string::npos) << tool << ": " << run.output;
  }
  // A refused device is left as it was: nothing is made in it.
  EXPECT_EQ(fs::exists(device_ / "device.conf"), says.empty());
}

// At logon its log may be all there is to read.
TEST_F(DeviceFolderTest, TheServiceSaysWhyInItsLog) {
  MARVOX_SIMULATED_DEVICE_ONLY("a simulated device's folder");
  fs::permissions(device_, fs::perms::all);
  const auto log = above_ / "service.log";
  const auto run = Run("marvox-device", {"--device", device_.string(), "serve", "--port", "0", "--log-file", log.string()});
  EXPECT_EQ(run.status, 1) << run.output;
  std::ifstream in(log);
  const std::string logged(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(logged.find("cannot start: the device folder " + device_.string() + " is open to writing by others"),
            std::string::npos)
      << logged;
  EXPECT_FALSE(fs::exists(device_ / "service.token"));
}

constexpr fs::perms kSticky = fs::perms::all | fs::perms::sticky_bit;

INSTANTIATE_TEST_SUITE_P(
    Folders, DeviceFolderTest,
    ::testing::ValuesIn(std::vector<DeviceFolderCase>{
        {"OwnersAlone", fs::perms::owner_all, kOpen, false, false, ""},
        {"ReadableByOthers", kOpen, kOpen, false, false, ""},
        {"WritableByAll", fs::perms::all, kOpen, false, false, "is open to writing by others (mode 0777)"},
        {"WritableByItsGroup", fs::perms::owner_all | fs::perms::group_all, kOpen, false, false,
         "chmod go-w " /* the folder follows */},
        {"BelowAFolderWritableByAll", fs::perms::owner_all, fs::perms::all, false, false,
         "and not sticky, so they could put another folder in its place"},
        {"BelowAStickyFolderWritableByAll", fs::perms::owner_all, kSticky, false, false, ""},
        {"OfAnotherUser", fs::perms::owner_all, kOpen, false, true, "belongs to another user"},
        {"BelowAFolderOfAnotherUser", fs::perms::owner_all, kOpen, true, false,
         "above the device folder"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox
