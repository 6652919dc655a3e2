// The platform's windows and process creation, against the real stand-in
// runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "marvox/host_platform/desktop_user.h"
#include "marvox/host_platform/host_modules.h"
#include "runtime/runtime_window.h"
#include "stand_in_runtime.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using testing::JournalMessage;
using testing::Posted;

constexpr std::u16string_view kRuntime = u"\\Windows\\Marvox.EXE";

class WindowTest : public testing::RuntimeTest {};

TEST_F(WindowTest, AKilledOwnersWindowIsGone) {
  StartRuntime();
  auto& windows = platform().windows;
  const auto window = windows.FindTopLevel(u"WCE_MarvoxClass");
  ASSERT_TRUE(window);
  KillStartedRuntimes();
  EXPECT_FALSE(windows.FindTopLevel(u"WCE_MarvoxClass"));
  EXPECT_FALSE(windows.Post(*window, {1500, 0, 0}));
  EXPECT_EQ(windows.Send(*window, {1500, 0, 0}), 0);
  EXPECT_FALSE(runtime::FindRuntimeWindow(platform()));
}

TEST_F(WindowTest, ClassNamesMatchWithoutRegardToLetterCase) {
  StartRuntime();
  EXPECT_TRUE(platform().windows.FindTopLevel(u"wce_marvoxclass"));
  EXPECT_FALSE(platform().windows.FindTopLevel(u"WCE_Marvox"));
}

// Posted messages keep their order, and so do sent ones. On the simulated
// device the two kinds also keep their order among each other; Windows hands
// a waiting sender's message over before the queued posted ones.
TEST_F(WindowTest, MessagesArriveInTheOrderTheyWerePostedOrSent) {
  const auto runtime = StartRuntime();
  auto& windows = platform().windows;
  const auto window = windows.FindTopLevel(u"WCE_MarvoxClass");
  ASSERT_TRUE(window);
  std::vector<JournalMessage> expected;
  for (std::uint32_t i = 0; i < 60; ++i) {
    const platform::WindowMessage message{1500 + i % 7, i, 0xFFFFFFFF - i};
    if (i % 4 == 3) {
      EXPECT_EQ(windows.Send(*window, message), 0);
    } else {
      EXPECT_TRUE(windows.Post(*window, message));
    }
    expected.push_back({i % 4 == 3, message.number, message.wParam, message.lParam, std::nullopt});
  }
  auto received = runtime.SettledMessages();
  if (testing::OnSimulatedDevice()) {
    EXPECT_EQ(received, expected);
  }
  const auto sentFirst = [](const JournalMessage& a, const JournalMessage& b) { return a.sent && !b.sent; };
  std::stable_sort(received.begin(), received.end(), sentFirst);
  std::stable_sort(expected.begin(), expected.end(), sentFirst);
  EXPECT_EQ(received, expected);
}

// A window is a socket that every local user can reach, whose name anyone
// may read in /proc/net/unix: it takes messages from its own user's
// processes only. The other user here is one who can find the window too,
// through a device folder opened for reading.
TEST_F(WindowTest, MessagesFromAnotherUserAreNotTaken) {
  MARVOX_SIMULATED_DEVICE_ONLY("the simulated device's windows are sockets");
  if (platform::CurrentUserName() != "root") GTEST_SKIP() << "starting a process as another user takes root";
  const auto runtime = StartRuntime();
  const auto device = HostPath(u"\\").parent_path();
  const auto windows = device / "run" / "windows";
  for (const auto& folder : {device, device / "run", windows}) {
    fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  for (const auto& file : fs::directory_iterator(windows)) {
    fs::permissions(file.path(), fs::perms::others_read, fs::perm_options::add);
  }
  const auto poster = platform::ThisProgramFolder() / "marvox-window-poster";
  // Its exit status once it has ended.
  const auto post = [&](std::vector<std::string> asUser, std::uint32_t number) {
    for (auto word : {poster.string(), std::string("WCE_MarvoxClass"), std::to_string(number)}) asUser.push_back(word);
    const auto process = platform::HostProcess::Start(asUser.front(), {asUser.begin() + 1, asUser.end()});
    return process ? process->WaitForExit(std::chrono::seconds(30)) : std::nullopt;
  };
  EXPECT_EQ(post({"/usr/bin/env"}, 1500), 0);
  EXPECT_TRUE(post({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}, 1600));
  const JournalMessage sent{true, 1501, 0, 0, std::nullopt};
  EXPECT_EQ(runtime.SettledMessages(), (std::vector<JournalMessage>{Posted(1500), sent}));
}

class ProcessTest : public testing::RuntimeTest {
protected:
  bool Create(std::u16string_view program, const std::optional<std::u16string>& commandLine) {
    platform::ProcessRecord record{};
    const bool created = platform().processes.Create(program, commandLine, record);
    EXPECT_EQ(created, record.process != 0);
    if (record.process) platform().processes.CloseHandle(record.process);
    if (record.thread) platform().processes.CloseHandle(record.thread);
    return created;
  }
};

TEST_F(ProcessTest, TheCommandLineArrivesWholeThroughNoShell) {
  InstallRuntime(kRuntime);
  const std::u16string line = u"/start:Big  Pump \"quoted\" $HOME;`id` * \\x\\";
  ASSERT_TRUE(Create(kRuntime, line));
  const auto journal = InstalledJournal(kRuntime);
  ASSERT_TRUE(journal.WaitForWindow());
  EXPECT_TRUE(journal.Read().hasCommandLine);
  EXPECT_EQ(journal.Read().commandLine, line);
  EXPECT_EQ(journal.Read().startedTasks, std::vector<std::u16string>{line.substr(7)});
}

TEST_F(ProcessTest, AMissingProgramIsNotCreated) {
  platform::ProcessRecord record{};
  EXPECT_FALSE(platform().processes.Create(ScratchPath(u"Missing.EXE"), std::nullopt, record));
  EXPECT_EQ(record.process, 0u);
  EXPECT_EQ(record.thread, 0u);
}

TEST_F(ProcessTest, AFileThatIsNoProgramIsNotCreated) {
  WriteDeviceFile(ScratchPath(u"Text.EXE"), "not a program");
  EXPECT_FALSE(Create(ScratchPath(u"Text.EXE"), std::nullopt));
}

// The runtime belongs to nobody: it is not the caller's child (no process
// is left for the caller to reap) and holds none of the caller's files.
TEST_F(ProcessTest, TheRuntimeIsIndependentOfItsStarter) {
  MARVOX_SIMULATED_DEVICE_ONLY("reads the simulated device's process table");
  const auto open = HostPath(ScratchPath(u"inheritable.txt"));
  std::FILE* inheritable = std::fopen(open.string().c_str(), "w");  // not closed on exec
  ASSERT_TRUE(inheritable);
  InstallRuntime(kRuntime);
  ASSERT_TRUE(Create(kRuntime, std::nullopt));
  const auto journal = InstalledJournal(kRuntime);
  ASSERT_TRUE(journal.WaitForWindow());
  const auto id = std::to_string(journal.Read().processId);
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (std::string child; children >> child;) EXPECT_NE(child, id);
  }
  for (const auto& descriptor : fs::directory_iterator("/proc/" + id + "/fd")) {
    std::error_code error;
    EXPECT_NE(fs::read_symlink(descriptor.path(), error), open);
  }
  std::fclose(inheritable);
}

}  // namespace
}  // namespace marvox
