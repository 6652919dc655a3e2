#include <gtest/gtest.h>

#include <fstream>

#include "file_modes.h"
#include "marvox/host_platform/session_end.h"
#include "service_fixture.h"
#include "session_title.h"
#include "file_text.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;

// The log of a panel that runs for years: a capped set of files, the oldest
// lines dropped.
class LogFileTest : public testing::ServiceTest {
protected:
  // Once stopped, the service writes no more. Wine delivers no console
  // events to a program it started, so there the session ends instead.
  void StopCleanly() {
    if (testing::OnSimulatedDevice()) {
      EXPECT_EQ(service().Stop(), 0);
      return;
    }
    EXPECT_TRUE(platform::EndSessionFor(service::SessionWatchTitle(service().port())));
    EXPECT_EQ(service().process().WaitForExit(std::chrono::seconds(30)), 0);
  }
};

TEST_F(LogFileTest, KeepsFourFilesOfAtMostTheirCap) {
  // In a folder that is not there yet, as beside a token not yet made.
  const auto log = HostPath(ScratchPath(u"logs\\service.log"));
  constexpr std::size_t kCap = 4096;
  ASSERT_TRUE(StartService({"--log-file", log.string(), "--log-file-bytes", std::to_string(kCap), "--trace"}).started());
  auto client = Authenticated();
  // Each traced call logs some hundred bytes: the cap is passed many times.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(client->Call("CeGetProcessor").has_value(), true);
  client.reset();
  StopCleanly();

  std::string all;
  for (const auto* name : {"service.log.3", "service.log.2", "service.log.1", "service.log"}) {
    const auto file = log.parent_path() / name;
    ASSERT_TRUE(fs::exists(file)) << name;
    EXPECT_LE(fs::file_size(file), kCap) << name;
    all += testing::FileText(file);
  }
  EXPECT_FALSE(fs::exists(log.parent_path() / "service.log.4"));
  // With --trace it holds request bytes: its user's alone, and the folder made for it too.
  if (testing::OnSimulatedDevice()) {
    EXPECT_EQ(testing::ModeOf(log.parent_path()), "0700");
    for (const auto& file : fs::directory_iterator(log.parent_path())) {
      EXPECT_EQ(testing::ModeOf(file.path()), "0600") << file.path();
    }
  }
  // The oldest lines are gone, the newest are there, every line is whole.
  EXPECT_EQ(all.find("listening on"), std::string::npos);
  EXPECT_NE(testing::FileText(log).find("stopped"), std::string::npos);
  EXPECT_EQ(all.back(), '\n');
  // Nothing went to standard error.
  EXPECT_EQ(service().Log().find("call CeGetProcessor"), std::string::npos) << service().Log();
}

// A log that is no plain file, such as /dev/stderr or /dev/null, is
// written, never moved aside and replaced by one.
TEST_F(LogFileTest, LeavesALogThatIsNoFileWhereItIs) {
  MARVOX_SIMULATED_DEVICE_ONLY("a link to the null device of the Linux host");
  const auto log = HostPath(ScratchPath(u"service.log"));
  fs::create_symlink("/dev/null", log);
  ASSERT_TRUE(StartService({"--log-file", log.string(), "--log-file-bytes", "4096", "--trace"}).started());
  auto client = Authenticated();
  for (int i = 0; i < 150; ++i) ASSERT_EQ(client->Call("CeGetProcessor").has_value(), true);
  client.reset();
  StopCleanly();
  ASSERT_TRUE(fs::is_symlink(log)) << "the log was moved aside";
  EXPECT_EQ(fs::read_symlink(log), "/dev/null");
  EXPECT_FALSE(fs::exists(fs::path(log).concat(".1")));
}

// A service started again goes on with the file it finds.
TEST_F(LogFileTest, AppendsToTheFileItFinds) {
  const auto log = HostPath(ScratchPath(u"service.log"));
  std::ofstream(log, std::ios::binary) << "an earlier line\n";
  fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto mode = testing::ModeOf(log);
  ASSERT_TRUE(StartService({"--log-file", log.string()}).started());
  ExpectServiceAnswers();
  StopCleanly();
  const auto contents = testing::FileText(log);
  EXPECT_EQ(contents.rfind("an earlier line\n", 0), 0u) << contents;
  EXPECT_NE(contents.find("call CeGetDLLVersion"), std::string::npos) << contents;
  EXPECT_EQ(testing::ModeOf(log), mode) << "the file was changed";
}

}  // namespace
}  // namespace marvox
