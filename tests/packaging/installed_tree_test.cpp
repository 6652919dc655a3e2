#include <gtest/gtest.h>

#include <algorithm>

#include "host_commands.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/sim/device.h"
#include "service_process.h"
#include "stand_in_runtime.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

// The files that a process has mapped: its program and every library loaded.
std::vector<std::string> MappedFiles(std::uint32_t processId) {
  std::vector<std::string> files;
  for (const auto& line : testing::TextLines(testing::FileText("/proc/" + std::to_string(processId) + "/maps"))) {
    const auto path = line.find(" /");
    if (path != std::string::npos) files.push_back(line.substr(path + 1));
  }
  return files;
}

// This build installed into a scratch prefix, once for the suite, and used
// from there alone: no library path, no run path into the build tree.
class InstalledTree : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch_ = new testing::ScratchFolder("installed-tree");
    const auto run = RunCommand(scratch_->path(), MARVOX_CMAKE,
                                {"--install", MARVOX_BUILD_DIR, "--prefix", Prefix().string()});
    installed_ = run.status == 0;
    installLog_ = run.output;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << installLog_; }

  static fs::path Prefix() { return scratch_->path() / "prefix"; }
  static fs::path Program(const std::string& name) { return Prefix() / MARVOX_INSTALL_PROGRAM_DIR / name; }

private:
  static inline testing::ScratchFolder* scratch_ = nullptr;
  static inline bool installed_ = false;
  static inline std::string installLog_;
};

TEST_F(InstalledTree, ServesADeviceAndStartsItsRuntimeWithNothingOfTheBuildTree) {
  const testing::ScratchFolder work("installed-device");
  const auto device = work.path() / "device";
  const auto created = RunCommand(work.path(), Program("marvox-sim"), {"--device", device.string(), "create"});
  ASSERT_EQ(created.status, 0) << created.output;
  const auto runtimeInstalled =
      RunCommand(work.path(), Program("marvox-sim"), {"--device", device.string(), "install-runtime"});
  ASSERT_EQ(runtimeInstalled.status, 0) << runtimeInstalled.output;

  const auto asGiven = [](const fs::path& path) { return path.string(); };
  const testing::ServiceBuild installed{"Installed", Program("marvox-device"), {"--device", device.string()}, asGiven,
                                        nullptr, nullptr};
  testing::ServiceProcess service(work.path() / "service", {}, installed);
  ASSERT_TRUE(service.started());
  const auto client = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"--port", std::to_string(service.port()), "--token-file", service.tokenFile().string()});
    return RunCommand(work.path(), Program("marvoxctl"), words);
  };
  const auto info = client({"device", "info"});
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("operating system: WINCE 5.0"), std::string::npos) << info.output;
  const auto started = client({"runtime", "start", "\\Windows\\Marvox.EXE"});
  EXPECT_EQ(started.status, 0) << started.output << service.Log();
  EXPECT_NE(started.output.find("the runtime was launched"), std::string::npos) << started.output;

  const auto runtimeCopy = device / "files" / "Windows" / "Marvox.EXE";
  sim::UseDevice(device);  // where this test looks for the runtime's window
  const testing::RuntimeJournal journal(runtimeCopy.string() + ".journal");
  ASSERT_TRUE(journal.WaitForWindow());
  const auto serviceFiles = MappedFiles(service.process().Id());
  const auto runtimeFiles = MappedFiles(journal.Read().processId);
  platform::KillHostProcesses(runtimeCopy);

  const auto toolFiles = (Prefix() / MARVOX_INSTALL_TOOL_FILES_DIR).string();
  for (const auto& library : {"libmarvoxremote.so", "libmarvoxdevice.so"}) {
    EXPECT_NE(std::find(serviceFiles.begin(), serviceFiles.end(), toolFiles + "/" + library), serviceFiles.end())
        << library << " is not loaded from the prefix";
  }
  EXPECT_NE(std::find(runtimeFiles.begin(), runtimeFiles.end(), runtimeCopy.string()), runtimeFiles.end());
  const auto ofTheCheckout = [](const std::string& file) {
    return file.starts_with(MARVOX_SOURCE_DIR "/") || file.starts_with(MARVOX_BUILD_DIR "/");
  };
  for (const auto& file : serviceFiles) EXPECT_FALSE(ofTheCheckout(file)) << "the service maps " << file;
  for (const auto& file : runtimeFiles) EXPECT_FALSE(ofTheCheckout(file)) << "the runtime maps " << file;
}

}  // namespace
}  // namespace marvox
