#include "call/file_exists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "forwarding.h"
#include "test_device.h"

namespace marvox::call {
namespace {

class FileExistsTest : public testing::DeviceTest {};

TEST_F(FileExistsTest, TellsFilesFromDirectoriesAndNothing) {
  WriteDeviceFile(ScratchPath(u"present.txt"), "x");
  MakeDeviceFolder(ScratchPath(u"folder.DLL"));
  EXPECT_TRUE(FileExists(platform(), ScratchPath(u"present.txt").c_str()));
  EXPECT_FALSE(FileExists(platform(), ScratchPath(u"folder.DLL").c_str()));
  EXPECT_FALSE(FileExists(platform(), ScratchPath(u"absent.txt").c_str()));
  EXPECT_FALSE(FileExists(platform(), nullptr));
}

TEST_F(FileExistsTest, ReadOnlyFileIsAFile) {
  WriteDeviceFile(ScratchPath(u"locked.txt"), "x");
  namespace fs = std::filesystem;
  fs::permissions(HostPath(ScratchPath(u"locked.txt")), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(FileExists(platform(), ScratchPath(u"locked.txt").c_str()));
}

TEST_F(FileExistsTest, WildcardIsAnsweredByTheFirstEntryFound) {
  WriteDeviceFile(ScratchPath(u"only\\b.txt"), "x");
  EXPECT_TRUE(FileExists(platform(), ScratchPath(u"only\\*.txt").c_str()));
  EXPECT_TRUE(FileExists(platform(), ScratchPath(u"only\\?.TXT").c_str()));
  EXPECT_FALSE(FileExists(platform(), ScratchPath(u"only\\*.dll").c_str()));
  MakeDeviceFolder(ScratchPath(u"dirs\\a"));
  EXPECT_FALSE(FileExists(platform(), ScratchPath(u"dirs\\*").c_str()));
}

TEST_F(FileExistsTest, ClosesEverySearchItOpens) {
  struct CountingFiles final : testing::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    std::optional<platform::SearchHandle> FindFirst(std::u16string_view path, platform::FindRecord& first) override {
      auto search = ForwardingFileSystem::FindFirst(path, first);
      opened += search.has_value();
      return search;
    }
    void FindClose(platform::SearchHandle search) override {
      ++closed;
      ForwardingFileSystem::FindClose(search);
    }
    int opened = 0, closed = 0;
  } files(platform().files);
  auto counted = testing::With(platform(), files);
  WriteDeviceFile(ScratchPath(u"f"), "x");
  MakeDeviceFolder(ScratchPath(u"d"));
  FileExists(counted, ScratchPath(u"f").c_str());
  FileExists(counted, ScratchPath(u"d").c_str());
  FileExists(counted, ScratchPath(u"missing").c_str());
  EXPECT_EQ(files.opened, 2);
  EXPECT_EQ(files.closed, 2);
}

}  // namespace
}  // namespace marvox::call
