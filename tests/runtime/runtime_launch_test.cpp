#include "runtime/runtime_launch.h"

#include <gtest/gtest.h>

#include "call_body.h"
#include "forwarding.h"
#include "module_calls.h"
#include "stand_in_runtime.h"

namespace marvox::runtime {
namespace {

using testing::Bytes;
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

}  // namespace
}  // namespace marvox::runtime
