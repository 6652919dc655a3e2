// Volumes of the simulated device: host folders mounted at device folders,
// as storage cards are.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "marvox/sim/device.h"
#include "test_device.h"
#include "file_text.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using platform::FileError;

constexpr platform::FileOpenMode kRead{platform::FileAccess::Read, true, platform::FileCreation::OpenExisting};
constexpr platform::FileOpenMode kCreate{platform::FileAccess::Write, true, platform::FileCreation::CreateOrEmpty};

// A device with a card: a host folder beside the device's own, on the same
// host file system, mounted at "\Storage Card".
class DeviceVolumesTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    card_ = HostPath(u"\\").parent_path().string() + "-card";
    MountVolume(u"\\Storage Card", card_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!card_.empty()) fs::remove_all(card_, ignored);
    DeviceTest::TearDown();
  }

  platform::FileSystem& files() { return platform().files; }

  FileError Create(std::u16string_view path, std::string_view bytes) {
    platform::FileHandle file = 0;
    if (const auto error = files().Open(path, kCreate, file); error != FileError::None) return error;
    std::size_t written = 0;
    const auto error = files().Write(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                     written);
    (void)files().Close(file);
    return error;
  }

  fs::path card_;
};

TEST_F(DeviceVolumesTest, PathsBelowTheMountFolderLeadIntoTheHostFolder) {
  ASSERT_EQ(Create(u"\\STORAGE CARD\\Panel\\Setup.ini", "x"), FileError::BadPath) << "its folder is missing";
  fs::create_directory(card_ / "Panel");
  ASSERT_EQ(Create(u"\\storage card\\panel\\Setup.ini", "on the card"), FileError::None);
  EXPECT_EQ(testing::FileText(card_ / "Panel" / "Setup.ini"), "on the card");
  EXPECT_FALSE(fs::exists(HostPath(u"\\").concat("/Storage Card/Panel"))) << "the mount folder stays empty";
  EXPECT_EQ(HostPath(u"\\Storage Card\\PANEL\\setup.INI"), card_ / "Panel" / "Setup.ini");
}

TEST_F(DeviceVolumesTest, TheMountFolderIsAFolderOfTheRoot) {
  platform::FindRecord found;
  for (const auto* path : {u"\\Storage Card", u"\\storage card\\", u"\\Stor*"}) {
    const auto search = files().FindFirst(path, found);
    ASSERT_TRUE(search) << fs::path(std::u16string(path)).string();
    files().FindClose(*search);
    EXPECT_EQ(found.attributes & platform::kFileAttributeDirectory, platform::kFileAttributeDirectory);
  }
  platform::FileHandle file = 0;
  EXPECT_EQ(files().Open(u"\\Storage Card", kRead, file), FileError::AccessDenied);
  EXPECT_EQ(files().Delete(u"\\Storage Card"), FileError::AccessDenied);
  EXPECT_TRUE(fs::is_directory(card_));
}

// The host could rename between the two folders; the device cannot, and the
// profile writer's copy for another volume relies on being told so.
TEST_F(DeviceVolumesTest, NoRenameCrossesAVolume) {
  ASSERT_EQ(Create(u"\\Scratch\\device.tmp", "device"), FileError::None);
  ASSERT_EQ(Create(u"\\Storage Card\\card.tmp", "card"), FileError::None);
  EXPECT_EQ(files().Replace(u"\\Scratch\\device.tmp", u"\\Storage Card\\moved.ini"), FileError::NotSameVolume);
  EXPECT_EQ(files().Replace(u"\\Storage Card\\card.tmp", u"\\Scratch\\moved.ini"), FileError::NotSameVolume);
  EXPECT_EQ(testing::FileText(HostPath(u"\\Scratch\\device.tmp")), "device");
  EXPECT_EQ(testing::FileText(card_ / "card.tmp"), "card");
  EXPECT_FALSE(fs::exists(card_ / "moved.ini"));
  EXPECT_EQ(files().Replace(u"\\Storage Card\\card.tmp", u"\\Storage Card\\moved.ini"), FileError::None);
  EXPECT_EQ(testing::FileText(card_ / "moved.ini"), "card");
}

TEST_F(DeviceVolumesTest, NothingLeadsOutOfTheHostFolder) {
  const auto outside = card_.string() + "-outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, card_ / "out");
  EXPECT_EQ(Create(u"\\Storage Card\\out\\x.ini", "x"), FileError::BadPath);
  EXPECT_EQ(Create(u"\\Storage Card\\..\\x.ini", "x"), FileError::BadPath);
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(card_.parent_path() / "x.ini"));
  fs::remove_all(outside);
}

// As a card that is not in its slot.
TEST_F(DeviceVolumesTest, AMissingHostFolderHoldsNothing) {
  fs::remove_all(card_);
  EXPECT_EQ(Create(u"\\Storage Card\\x.ini", "x"), FileError::BadPath);
  platform::FindRecord found;
  EXPECT_FALSE(files().FindFirst(u"\\Storage Card\\x.ini", found));
  EXPECT_FALSE(fs::exists(card_));
}

// A host folder given relative to the device folder moves with it.
TEST_F(DeviceVolumesTest, SettingsKeepTheVolumes) {
  const auto folder = HostPath(u"\\").parent_path();
  auto settings = sim::ReadSettings(folder);
  ASSERT_EQ(settings.volumes.size(), 1u);
  EXPECT_EQ(settings.volumes[0].folder, "\\Storage Card");
  EXPECT_EQ(settings.volumes[0].host, card_);
  settings.volumes.push_back({"\\SD\\Inner", "inner"});
  sim::CreateDevice(folder, settings);
  EXPECT_TRUE(fs::is_directory(folder / "inner"));
  EXPECT_TRUE(fs::is_directory(HostPath(u"\\").concat("/SD/Inner"))) << "its mount folder";
  ASSERT_EQ(Create(u"\\sd\\inner\\x.ini", "inner"), FileError::None);
  EXPECT_EQ(testing::FileText(folder / "inner" / "x.ini"), "inner");
}

}  // namespace
}  // namespace marvox
