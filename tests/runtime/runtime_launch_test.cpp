#include "runtime/runtime_launch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "call_body.h"
#include "forwarding.h"
#include "module_calls.h"
#include "stand_in_runtime.h"

namespace marvox::runtime {
namespace {

using testing::Bytes;
using testing::Fields;
using testing::Module;
using testing::Utf16;

constexpr std::u16string_view kFallback = u"\\Windows\\Marvox.EXE";

// Records what the launch looks at and starts, and lets it happen.
struct WatchedFiles final : testing::ForwardingFileSystem {
  using ForwardingFileSystem::ForwardingFileSystem;
  std::optional<platform::SearchHandle> FindFirst(std::u16string_view path, platform::FindRecord& first) override {
    asked.emplace_back(path);
    return ForwardingFileSystem::FindFirst(path, first);
  }
  std::vector<std::u16string> asked;
};

struct WatchedProcesses final : testing::ForwardingProcesses {
  using ForwardingProcesses::ForwardingProcesses;
  bool Create(std::u16string_view application, const std::optional<std::u16string>& commandLine,
              platform::ProcessRecord& record) override {
    launched.emplace_back(application);
    commandLines.push_back(commandLine);
    const bool created = ForwardingProcesses::Create(application, commandLine, record);
    for (const auto handle : {record.process, record.thread}) {
      if (handle) handed.push_back(handle);
    }
    return created;
  }
  void CloseHandle(platform::ProcessHandle handle) override {
    closed.push_back(handle);
    ForwardingProcesses::CloseHandle(handle);
  }
  std::vector<std::u16string> launched;
  std::vector<std::optional<std::u16string>> commandLines;
  std::vector<platform::ProcessHandle> handed, closed;
};

class StartRuntimeTest : public testing::RuntimeTest {
protected:
  // A panel directory whose BIN holds the runtime, and the fallback.
  void InstallBoth() {
    panel_ = ScratchPath(u"Panel\\");
    InstallRuntime(panel_ + u"BIN\\Marvox.EXE");
    InstallRuntime(kFallback);
  }

  // Runs the call with its file tests and launches recorded.
  Bytes StartThrough(const std::u16string& path) {
    auto withFiles = testing::With(platform(), files_);
    auto watched = testing::With(withFiles, processes_);
    return testing::CallBody(watched, CeStartRuntime, Utf16(path));
  }

  std::u16string panel_;
  WatchedFiles files_{platform().files};
  WatchedProcesses processes_{platform().processes};
};

TEST_F(StartRuntimeTest, DirectoryWithItsOwnRuntimeLaunchesExactlyThatOne) {
  InstallBoth();
  EXPECT_EQ(Module().Call("CeStartRuntime", Utf16(panel_)), (Bytes{6}));
  const auto launched = InstalledJournal(panel_ + u"BIN\\Marvox.EXE");
  ASSERT_TRUE(launched.WaitForWindow());
  EXPECT_FALSE(launched.Read().hasCommandLine);
  EXPECT_FALSE(std::filesystem::exists(InstalledJournal(kFallback).File()));
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 1}));
}

TEST_F(StartRuntimeTest, DirectoryWithoutARuntimeLaunchesTheFallback) {
  InstallRuntime(kFallback);
  EXPECT_EQ(Module().Call("CeStartRuntime", Utf16(ScratchPath(u"Empty\\"))), (Bytes{6}));
  const auto launched = InstalledJournal(kFallback);
  ASSERT_TRUE(launched.WaitForWindow());
  EXPECT_FALSE(launched.Read().hasCommandLine);
}

TEST_F(StartRuntimeTest, WithoutAnyRuntimeTheLaunchFails) {
  EXPECT_EQ(Module().Call("CeStartRuntime", Utf16(ScratchPath(u"Empty\\"))), (Bytes{21, 11}));
  EXPECT_EQ(Module().Call("CeStartRuntime", Utf16(ScratchPath(u"Missing.EXE"))), (Bytes{21, 11}));
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 0}));
}

TEST_F(StartRuntimeTest, ARunningRuntimeIsRefusedAndNothingIsLaunched) {
  InstallBoth();
  const auto running = StartRuntime();
  for (const auto& path : {panel_, std::u16string(kFallback), std::u16string()}) {
    EXPECT_EQ(StartThrough(path), (Bytes{21, 13}));
    EXPECT_EQ(Module().Call("CeStartRuntime", Utf16(path)), (Bytes{21, 13}));
  }
  EXPECT_TRUE(files_.asked.empty());
  EXPECT_TRUE(processes_.launched.empty());
  EXPECT_EQ(ProcessesOf(panel_ + u"BIN\\Marvox.EXE"), 0u);
  EXPECT_EQ(ProcessesOf(kFallback), 0u);
  EXPECT_EQ(running.SettledMessages(), std::vector<testing::JournalMessage>{});
}

TEST_F(StartRuntimeTest, TheLaunchClosesBothHandles) {
  InstallRuntime(kFallback);
  EXPECT_EQ(StartThrough(u""), (Bytes{6}));
  ASSERT_TRUE(InstalledJournal(kFallback).WaitForWindow());
  EXPECT_EQ(processes_.handed.size(), 2u);
  EXPECT_EQ(processes_.closed, processes_.handed);
}

struct PathCase {
  const char* name;
  bool inScratch;  // the texts below follow the scratch folder, except the fallback
  std::u16string path;
  std::optional<std::u16string> tested;    // the one file test made, if any
  std::u16string launched;
  Bytes reply;
};

class StartRuntimePathTest : public StartRuntimeTest, public ::testing::WithParamInterface<PathCase> {
protected:
  std::u16string Resolved(const std::u16string& path) const {
    return GetParam().inScratch && path != kFallback ? ScratchPath(path) : path;
  }
};

TEST_P(StartRuntimePathTest, ChoosesTheExecutable) {
  InstallBoth();
  const auto& row = GetParam();
  EXPECT_EQ(StartThrough(Resolved(row.path)), row.reply);
  std::vector<std::u16string> tested;
  if (row.tested) tested.push_back(Resolved(*row.tested));
  EXPECT_EQ(files_.asked, tested);
  EXPECT_EQ(processes_.launched, std::vector<std::u16string>{Resolved(row.launched)});
  EXPECT_EQ(processes_.commandLines, std::vector<std::optional<std::u16string>>{std::nullopt});
  if (row.reply == Bytes{6}) {
    EXPECT_TRUE(InstalledJournal(Resolved(row.launched)).WaitForWindow());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StartRuntimePathTest,
    ::testing::ValuesIn(std::vector<PathCase>{
        {"DirectoryWithBin", true, u"Panel\\", u"Panel\\BIN\\Marvox.EXE", u"Panel\\BIN\\Marvox.EXE", {6}},
        {"DirectoryWithoutBin", true, u"Other\\", u"Other\\BIN\\Marvox.EXE", u"\\Windows\\Marvox.EXE", {6}},
        {"WithoutClosingSeparator", true, u"Panel", u"PanelBIN\\Marvox.EXE", u"\\Windows\\Marvox.EXE", {6}},
        {"ExecutableInMixedCase", true, u"Panel\\BIN\\Marvox.eXe", std::nullopt, u"Panel\\BIN\\Marvox.eXe", {6}},
        {"ExecutableThatNamesNothing", true, u"Missing.EXE", std::nullopt, u"Missing.EXE", {21, 11}},
        {"TrailingBlankMakesADirectory", true, u"Panel\\BIN\\Marvox.EXE ", u"Panel\\BIN\\Marvox.EXE BIN\\Marvox.EXE",
         u"\\Windows\\Marvox.EXE", {6}},
        {"ExeWithoutTheDotIsADirectory", false, u"EXE", u"EXEBIN\\Marvox.EXE", u"\\Windows\\Marvox.EXE", {6}},
        {"EmptyIsTheDirectoryOfNoText", false, u"", u"BIN\\Marvox.EXE", u"\\Windows\\Marvox.EXE", {6}},
    }),
    [](const auto& info) { return std::string(info.param.name); });


// A runtime file may be a script that starts the program, as a wrapper does
// on Linux; the device starts it as it starts a program.
struct RuntimeFileCase {
  const char* name;
  bool script;
};

class RuntimeFileTest : public testing::RuntimeTest, public ::testing::WithParamInterface<RuntimeFileCase> {
protected:
  // The runtime at path: the stand-in itself, or a script that notes what
  // it was given and then starts the stand-in, installed beside it.
  testing::RuntimeJournal Install(const std::u16string& path) {
    if (!GetParam().script) {
      InstallRuntime(path);
      return InstalledJournal(path);
    }
    const auto program = path + u".program";
    InstallRuntime(program);
    const auto script = HostPath(path);
    seen_ = script.string() + ".seen";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$1\" >'" << seen_.string() << "'\nexec '"
                          << HostPath(program).string() << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return InstalledJournal(program);
  }

  // What the script saw: $0, the number of its arguments and $1.
  void ExpectTheScriptSaw(const std::string& arguments, const std::string& first) const {
    if (!GetParam().script) return;
    std::ifstream in(seen_);
    std::string zero, count, one;
    std::getline(in, zero);
    std::getline(in, count);
    std::getline(in, one);
    EXPECT_EQ(zero.rfind("/dev/fd/", 0), 0u) << zero;
    EXPECT_EQ(count, arguments);
    EXPECT_EQ(one, first);
  }

  std::filesystem::path seen_;
};

TEST_P(RuntimeFileTest, StartRuntimeStartsIt) {
  MARVOX_SIMULATED_DEVICE_ONLY("a script is a runtime on Linux only");
  const auto journal = Install(ScratchPath(u"Panel\\BIN\\Marvox.EXE"));
  ASSERT_EQ(Module().Call("CeStartRuntime", Utf16(ScratchPath(u"Panel\\"))), (Bytes{6}));
  ASSERT_TRUE(journal.WaitForWindow());
  EXPECT_FALSE(journal.Read().hasCommandLine);
  EXPECT_EQ(Module().Call("CeGetRemStatus"), (Bytes{6, 1}));
  ExpectTheScriptSaw("0", "");
}

TEST_P(RuntimeFileTest, StartTaskStartsItWithTheTask) {
  MARVOX_SIMULATED_DEVICE_ONLY("a script is a runtime on Linux only");
  const auto journal = Install(ScratchPath(u"Panel\\BIN\\Marvox.EXE"));
  ASSERT_EQ(Module().Call("CeStartTask", Fields({ScratchPath(u"Panel\\"), u"Pump"})), (Bytes{6, 1}));
  ASSERT_TRUE(journal.WaitForWindow());
  EXPECT_EQ(journal.Read().commandLine, u"/start:Pump");
  EXPECT_EQ(Module().Call("CeCheckTasksRunning", Utf16(u"Pump\t")), (Bytes{6, 1, 1}));
  ExpectTheScriptSaw("1", "/start:Pump");
}

INSTANTIATE_TEST_SUITE_P(Files, RuntimeFileTest,
                         ::testing::ValuesIn(std::vector<RuntimeFileCase>{{"Program", false}, {"Script", true}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvox::runtime
