// The one way the programs make folders and files: their user's alone when
// made, and what exists already left as it is.
#include "marvox/host_platform/owner_only_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "file_modes.h"
#include "test_device.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using testing::ModeOf;

class OwnerOnlyFilesTest : public testing::DeviceTest {
protected:
  fs::path Scratch(std::u16string_view name) const { return HostPath(ScratchPath(name)); }
};

TEST_F(OwnerOnlyFilesTest, MakesEveryMissingFolderAndLeavesTheOthers) {
  const auto top = Scratch(u"top");
  const auto made = top / "middle" / "bottom";
  const auto before = ModeOf(top.parent_path());
  ASSERT_FALSE(platform::MakeOwnerOnlyFolders(made));
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_FALSE(platform::MakeOwnerOnlyFolders(made)) << "a folder that is there is no error";
  // The access list made on Windows is one the check takes.
  EXPECT_EQ(platform::OwnerOnlyFolderProblem(made, "device folder"), "");
  if (!testing::OnSimulatedDevice()) return;
  for (const auto& folder : {top, top / "middle", made}) EXPECT_EQ(ModeOf(folder), "0700") << folder;
  EXPECT_EQ(ModeOf(top.parent_path()), before);
}

TEST_F(OwnerOnlyFilesTest, AFileInTheWayIsAnError) {
  const auto file = Scratch(u"file");
  std::ofstream(file) << "a file";
  EXPECT_TRUE(platform::MakeOwnerOnlyFolders(file));
  EXPECT_TRUE(platform::MakeOwnerOnlyFolders(file / "below"));
  EXPECT_NE(platform::OwnerOnlyFolderProblem(file, "device folder").find("is not a folder"), std::string::npos);
}

// A folder made as the user's other folders are, and one not made yet.
TEST_F(OwnerOnlyFilesTest, TheUsersOwnFoldersAreTaken) {
  const auto plain = Scratch(u"plain");
  fs::create_directories(plain);
  EXPECT_EQ(platform::OwnerOnlyFolderProblem(plain, "device folder"), "");
  EXPECT_EQ(platform::OwnerOnlyFolderProblem(plain / "missing" / "device", "device folder"), "");
}

TEST_F(OwnerOnlyFilesTest, MakesAMissingFileAndLeavesAnExistingOneAsItIs) {
  const auto made = Scratch(u"made");
  ASSERT_FALSE(platform::CreateOwnerOnlyFile(made));
  EXPECT_TRUE(fs::is_regular_file(made));
  EXPECT_EQ(fs::file_size(made), 0u);
  if (testing::OnSimulatedDevice()) {
    EXPECT_EQ(ModeOf(made), "0600");
  }

  const auto existing = Scratch(u"existing");
  std::ofstream(existing) << "kept";
  const auto mode = ModeOf(existing);
  EXPECT_FALSE(platform::CreateOwnerOnlyFile(existing));
  std::ifstream in(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
  EXPECT_EQ(ModeOf(existing), mode);
  EXPECT_TRUE(platform::CreateOwnerOnlyFile(Scratch(u"missing") / "file")) << "its folder must be there";
}

}  // namespace
}  // namespace marvox
