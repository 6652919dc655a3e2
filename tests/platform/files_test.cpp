#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "test_device.h"

namespace marvox {
namespace {

using platform::FileAccess;
using platform::FileCreation;
using platform::FileError;
using platform::FileHandle;
using platform::FileOpenMode;

constexpr FileOpenMode kReadDenyingWrite{FileAccess::Read, true, FileCreation::OpenExisting};
constexpr FileOpenMode kReadSharing{FileAccess::Read, false, FileCreation::OpenExisting};
constexpr FileOpenMode kWriteDenyingWrite{FileAccess::Write, true, FileCreation::OpenExisting};
constexpr FileOpenMode kWriteSharing{FileAccess::Write, false, FileCreation::OpenExisting};
constexpr FileOpenMode kCreateDenyingWrite{FileAccess::Write, true, FileCreation::CreateOrEmpty};

class FilesTest : public testing::DeviceTest {
protected:
  platform::FileSystem& files() { return platform().files; }

  std::string Content(std::u16string_view devicePath) const {
    std::ifstream file(HostPath(devicePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  bool Exists(std::u16string_view devicePath) const { return std::filesystem::exists(HostPath(devicePath)); }

  // Opens, or fails the test.
  FileHandle Opened(std::u16string_view path, FileOpenMode mode) {
    FileHandle file = 0;
    EXPECT_EQ(files().Open(path, mode, file), FileError::None);
    return file;
  }
  void Close(FileHandle file) { EXPECT_EQ(files().Close(file), FileError::None); }
};

struct OpenCase {
  const char* name;
  const char* before;  // null: no file
  FileOpenMode mode;
  FileError error;
  const char* after;  // null: no file
};

class OpenModeTest : public FilesTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenModeTest, CreatesEmptiesOrKeepsAsAsked) {
  const auto path = ScratchPath(u"file.bin");
  if (GetParam().before) WriteDeviceFile(path, GetParam().before);
  FileHandle file = 0;
  ASSERT_EQ(files().Open(path, GetParam().mode, file), GetParam().error);
  if (GetParam().error == FileError::None) Close(file);
  if (GetParam().after) {
    EXPECT_EQ(Content(path), GetParam().after);
  } else {
    EXPECT_FALSE(Exists(path));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OpenModeTest,
    ::testing::ValuesIn(std::vector<OpenCase>{
        {"ExistingFileIsRead", "abc", kReadDenyingWrite, FileError::None, "abc"},
        {"MissingFileIsNotFound", nullptr, kReadDenyingWrite, FileError::NotFound, nullptr},
        {"CreateEmptiesAnExistingFile", "abc", kCreateDenyingWrite, FileError::None, ""},
        {"CreateMakesAMissingFile", nullptr, kCreateDenyingWrite, FileError::None, ""},
        {"CreateWithoutTruncatingKeepsTheContent", "abc", {FileAccess::ReadWrite, true, FileCreation::CreateOrKeep},
         FileError::None, "abc"},
        {"WriteWithoutCreateNeedsTheFile", nullptr, kWriteDenyingWrite, FileError::NotFound, nullptr},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(FilesTest, PathsThatNameNoFileAreRefused) {
  MakeDeviceFolder(ScratchPath(u"folder"));
  FileHandle file = 0;
  EXPECT_EQ(files().Open(ScratchPath(u"folder"), kReadDenyingWrite, file), FileError::AccessDenied);
  EXPECT_EQ(files().Open(ScratchPath(u"folder"), kCreateDenyingWrite, file), FileError::AccessDenied);
  EXPECT_EQ(files().Open(ScratchPath(u"missing\\file.ini"), kCreateDenyingWrite, file), FileError::BadPath);
  EXPECT_FALSE(Exists(ScratchPath(u"missing")));
}

struct SharingCase {
  const char* name;
  FileOpenMode holder;
  FileOpenMode second;
  bool admitted;
};

class SharingTest : public FilesTest, public ::testing::WithParamInterface<SharingCase> {};

// A refused open, one that would empty the file included, leaves the file
// as it was; an admitted one is really open.
TEST_P(SharingTest, DenyWriteExcludesWriters) {
  const auto path = ScratchPath(u"shared.ini");
  WriteDeviceFile(path, "content");
  const FileHandle held = Opened(path, GetParam().holder);
  FileHandle second = 0;
  const auto error = files().Open(path, GetParam().second, second);
  if (GetParam().admitted) {
    EXPECT_EQ(error, FileError::None);
    if (error == FileError::None) Close(second);
  } else {
    EXPECT_EQ(error, FileError::SharingViolation);
  }
  Close(held);
  EXPECT_EQ(Content(path), GetParam().admitted && GetParam().second.creation == FileCreation::CreateOrEmpty ? ""
                                                                                                           : "content");
}

INSTANTIATE_TEST_SUITE_P(
    Openers, SharingTest,
    ::testing::ValuesIn(std::vector<SharingCase>{
        {"ReadersDenyingWriteCoexist", kReadDenyingWrite, kReadDenyingWrite, true},
        {"ReaderKeepsOutAWriter", kReadDenyingWrite, kWriteDenyingWrite, false},
        {"ReaderKeepsOutAWriterThatSharesAll", kReadDenyingWrite, kWriteSharing, false},
        {"ReaderKeepsOutACreatorAndTheFileStays", kReadDenyingWrite, kCreateDenyingWrite, false},
        {"WriterKeepsOutAReaderDenyingWrite", kWriteDenyingWrite, kReadDenyingWrite, false},
        {"WriterKeepsOutAWriter", kWriteDenyingWrite, kCreateDenyingWrite, false},
        {"WriterAdmitsAReaderThatSharesAll", kWriteDenyingWrite, kReadSharing, true},
        {"ReaderThatSharesAllAdmitsACreator", kReadSharing, kCreateDenyingWrite, true},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(FilesTest, SharingHoldsBetweenThreads) {
  const auto path = ScratchPath(u"shared.ini");
  WriteDeviceFile(path, "content");
  const FileHandle held = Opened(path, kReadDenyingWrite);
  FileError fromThread = FileError::None;
  std::thread([&] {
    FileHandle file = 0;
    fromThread = files().Open(path, kCreateDenyingWrite, file);
  }).join();
  EXPECT_EQ(fromThread, FileError::SharingViolation);
  Close(held);
  EXPECT_EQ(Content(path), "content");
}

TEST_F(FilesTest, ReadsWritesAndSeeks) {
  const auto path = ScratchPath(u"data.bin");
  const FileHandle file = Opened(path, {FileAccess::ReadWrite, true, FileCreation::CreateOrEmpty});
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  std::size_t written = 0;
  EXPECT_EQ(files().Write(file, bytes, written), FileError::None);
  EXPECT_EQ(written, 5u);
  std::uint64_t position = 99;
  EXPECT_EQ(files().Seek(file, 1, platform::SeekOrigin::Begin, position), FileError::None);
  EXPECT_EQ(position, 1u);
  std::uint8_t read[8] = {};
  std::size_t count = 0;
  EXPECT_EQ(files().Read(file, read, count), FileError::None);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(read[0], 2);
  EXPECT_EQ(files().Read(file, read, count), FileError::None);
  EXPECT_EQ(count, 0u) << "at the end of the file";
  EXPECT_EQ(files().Seek(file, -2, platform::SeekOrigin::End, position), FileError::None);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(files().Seek(file, -1, platform::SeekOrigin::Current, position), FileError::None);
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(files().Seek(file, -1, platform::SeekOrigin::Begin, position), FileError::BadSeek);
  EXPECT_EQ(files().Flush(file), FileError::None);
  Close(file);
  EXPECT_EQ(Content(path), std::string("\1\2\3\4\5"));
}

TEST_F(FilesTest, ReplaceTakesTheTargetsPlace) {
  const auto replacement = ScratchPath(u"new.tmp");
  const auto target = ScratchPath(u"target.ini");
  WriteDeviceFile(replacement, "new");
  WriteDeviceFile(target, "old");
  EXPECT_EQ(files().Replace(replacement, target), FileError::None);
  EXPECT_EQ(Content(target), "new");
  EXPECT_FALSE(Exists(replacement));

  WriteDeviceFile(replacement, "first");
  EXPECT_EQ(files().Replace(replacement, ScratchPath(u"fresh.ini")), FileError::None);
  EXPECT_EQ(Content(ScratchPath(u"fresh.ini")), "first");
}

TEST_F(FilesTest, FailedReplaceKeepsBothFiles) {
  const auto replacement = ScratchPath(u"new.tmp");
  WriteDeviceFile(replacement, "new");
  MakeDeviceFolder(ScratchPath(u"folder"));
  EXPECT_NE(files().Replace(replacement, ScratchPath(u"missing\\target.ini")), FileError::None);
  EXPECT_NE(files().Replace(replacement, ScratchPath(u"folder")), FileError::None);
  EXPECT_NE(files().Replace(ScratchPath(u"absent.tmp"), ScratchPath(u"target.ini")), FileError::None);
  EXPECT_EQ(Content(replacement), "new");
  EXPECT_FALSE(Exists(ScratchPath(u"target.ini")));
}

// A read-only file is the device's to keep, as on Windows.
TEST_F(FilesTest, ReadOnlyFileIsNeitherReplacedNorDeleted) {
  MARVOX_SIMULATED_DEVICE_ONLY("under Wine run as root the read-only attribute is the Unix mode, which root overrides");
  const auto replacement = ScratchPath(u"new.tmp");
  const auto target = ScratchPath(u"locked.ini");
  WriteDeviceFile(replacement, "new");
  WriteDeviceFile(target, "old");
  namespace fs = std::filesystem;
  const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(HostPath(target), writable, fs::perm_options::remove);
  EXPECT_EQ(files().Replace(replacement, target), FileError::AccessDenied);
  EXPECT_EQ(files().Delete(target), FileError::AccessDenied);
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Content(replacement), "new");
  fs::permissions(HostPath(target), writable, fs::perm_options::add);
}

TEST_F(FilesTest, DeleteRemovesFilesOnly) {
  WriteDeviceFile(ScratchPath(u"gone.ini"), "x");
  MakeDeviceFolder(ScratchPath(u"folder"));
  EXPECT_EQ(files().Delete(ScratchPath(u"gone.ini")), FileError::None);
  EXPECT_FALSE(Exists(ScratchPath(u"gone.ini")));
  EXPECT_EQ(files().Delete(ScratchPath(u"gone.ini")), FileError::NotFound);
  EXPECT_NE(files().Delete(ScratchPath(u"folder")), FileError::None);
  EXPECT_TRUE(Exists(ScratchPath(u"folder")));
}

TEST_F(FilesTest, DevicePathsMatchWithoutRegardToCase) {
  MARVOX_SIMULATED_DEVICE_ONLY("the letter case of Windows paths is the system's business");
  WriteDeviceFile(ScratchPath(u"Panel.INI"), "x");
  FileHandle file = 0;
  ASSERT_EQ(files().Open(ScratchPath(u"panel.ini"), kReadDenyingWrite, file), FileError::None);
  Close(file);
  EXPECT_EQ(files().Open(u"\\..\\device.conf", kReadSharing, file), FileError::BadPath);
}

TEST(CodePageTest, EachByteIsOneUnit) {
  const std::uint8_t ascii[] = {'k', '=', 'v', 0, '\r', '\n'};
  EXPECT_EQ(platform::DefaultPlatform().system.DecodeCodePageText(ascii), std::u16string(u"k=v\0\r\n", 6));
  std::uint8_t all[256];
  for (int byte = 0; byte < 256; ++byte) all[byte] = static_cast<std::uint8_t>(byte);
  EXPECT_EQ(platform::DefaultPlatform().system.DecodeCodePageText(all).size(), 256u);
}

TEST(CodePageTest, SimulatedDeviceSpeaksWindows1252) {
  MARVOX_SIMULATED_DEVICE_ONLY("Windows decodes with its own ANSI code page");
  const std::uint8_t bytes[] = {0x80, 0x81, 0x8A, 0x9F, 0xA0, 0xE9, 0xFF};
  EXPECT_EQ(platform::DefaultPlatform().system.DecodeCodePageText(bytes), u"\u20AC\u0081\u0160\u0178\u00A0\u00E9\u00FF");
}

}  // namespace
}  // namespace marvox
