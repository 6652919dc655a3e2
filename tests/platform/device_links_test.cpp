// Symbolic links in the simulated device's folder lead nowhere: no call
// reads, writes, creates, loads or starts anything through one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "journal.h"
#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "module_calls.h"
#include "test_device.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Fields;
using testing::Module;
using testing::Utf16;

// Every entry below a folder, by its path relative to it, with the size and
// a hash of a file's bytes (the folder holds programs, too long to show).
std::map<std::string, std::string> TreeOf(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    auto& seen = tree[fs::relative(entry.path(), folder).string()];
    if (!entry.is_regular_file()) {
      seen = "(folder)";
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    seen = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
  }
  return tree;
}

Bytes Int32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}
Bytes Text(std::u16string_view value) {
  return testing::Concat(Int32(static_cast<std::uint32_t>(value.size())), Utf16(std::u16string(value) + u'\0'));
}
Bytes PathRequest(std::u16string_view path) { return Utf16(std::u16string(path) + u'\0'); }

// A folder outside the device with what a link could lead a call to, and a
// device whose scratch folder links to it: "out" to the folder, "linked.ini"
// to its profile file.
class DeviceLinksTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MARVOX_SIMULATED_DEVICE_ONLY("links in the device folder are the simulated device's");
    outside_ = HostPath(u"\\").parent_path().string() + "-outside";  // beside the device's folder
    fs::create_directories(outside_);
    std::ofstream(outside_ / "x.ini", std::ios::binary) << "\xFF\xFE" << testing::Utf16Text(u"[s]\r\nk=outside\r\n");
    fs::copy_file(platform::ThisProgramFolder() / platform::SharedLibraryFileName("marvox-test-server-registers"),
                  outside_ / "server.dll");
    fs::copy_file(platform::ThisProgramFolder() / platform::ExecutableFileName("marvox-runtime"), outside_ / "Marvox.EXE");
    fs::create_directory_symlink(outside_, InScratch("out"));
    fs::create_symlink(outside_ / "x.ini", InScratch("linked.ini"));
    WriteDeviceFile(ScratchPath(u"inside.ini"), kInside);
    ForgetServerEvents();
  }
  void TearDown() override {
    if (!outside_.empty()) {
      platform::KillHostProcesses(outside_ / "Marvox.EXE");
      std::error_code ignored;
      fs::remove_all(outside_, ignored);
    }
    DeviceTest::TearDown();
  }

  // The host path of a name in the scratch folder, links included.
  fs::path InScratch(const std::string& name) const { return HostPath(ScratchPath(u"")) / name; }

  // The device's "\Windows" moved out of the device, and a link left in its place.
  void LinkWindowsOut() {
    const auto windows = HostPath(u"\\Windows");
    fs::rename(windows, outside_ / "Windows");
    fs::create_directory_symlink(outside_ / "Windows", windows);
  }

  // Whatever was tried, nothing outside was used and the device's own file is as it was.
  void ExpectNothingOutsideUsed(const std::map<std::string, std::string>& outsideBefore) const {
    EXPECT_EQ(TreeOf(outside_), outsideBefore);
    EXPECT_EQ(ServerEvent(0), nullptr) << "a library from outside was loaded";
    EXPECT_EQ(platform::CountHostProcesses(outside_ / "Marvox.EXE"), 0u) << "a program from outside was started";
    EXPECT_TRUE(fs::is_symlink(InScratch("linked.ini"))) << "the link was replaced";
    std::ifstream inside(HostPath(ScratchPath(u"inside.ini")), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(inside), {}), kInside);
  }

  static inline const std::string kInside = "\xFF\xFE" + testing::Utf16Text(u"[s]\r\nk=inside\r\n");
  fs::path outside_;
};

struct LinkCase {
  const char* name;
  const char* call;
  Bytes request;
  Bytes reply;  // what the call answers when the link leads nowhere
  bool windowsIsALink = false;
  friend void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }
};

class LinkedPathTest : public DeviceLinksTest, public ::testing::WithParamInterface<LinkCase> {};

// The call answers as for a path that names nothing the device can use, and
// everything outside stays as it was: no file read, written, created or
// replaced there, no library loaded from there, no program started.
TEST_P(LinkedPathTest, LeadsNowhere) {
  const auto& row = GetParam();
  if (row.windowsIsALink) {
    LinkWindowsOut();
    std::ofstream(outside_ / "Windows" / "QoboTemporary.tmp", std::ios::binary) << "left alone";
  }
  const auto before = TreeOf(outside_);
  EXPECT_EQ(Module().Call(row.call, row.request), row.reply);
  ExpectNothingOutsideUsed(before);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LinkedPathTest,
    ::testing::ValuesIn(std::vector<LinkCase>{
        {"ProfileReadThroughAFileLink", "CeMyGetPrivateProfileString",
         Fields({u"s", u"k", u"default", u"\\Scratch\\linked.ini"}), Text(u"default")},
        {"ProfileReadThroughAFolderLink", "CeMyGetPrivateProfileString",
         Fields({u"s", u"k", u"default", u"\\Scratch\\out\\x.ini"}), Text(u"default")},
        {"ProfileWrittenThroughAFileLink", "CeMyWritePrivateProfileString",
         Fields({u"s", u"k", u"v", u"\\Scratch\\linked.ini"}), Int32(0)},
        {"ProfileWrittenThroughAFolderLink", "CeMyWritePrivateProfileString",
         Fields({u"s", u"k", u"v", u"\\Scratch\\out\\x.ini"}), Int32(0)},
        {"NewFileCreatedThroughAFolderLink", "CeMyWritePrivateProfileString",
         Fields({u"s", u"k", u"v", u"\\Scratch\\out\\new.ini"}), Int32(0)},
        {"RegistrySavedThroughAFolderLink", "CeSaveRegistry", PathRequest(u"\\Scratch\\out\\registry.copy"),
         Bytes{6, '0'}},
        {"LibraryRegisteredThroughAFolderLink", "CeRegisterCOM", PathRequest(u"\\Scratch\\out\\server.dll"),
         Bytes{6, 0}},
        {"RuntimeStartedThroughAFolderLink", "CeStartRuntime", Utf16(u"\\Scratch\\out\\Marvox.EXE"), Bytes{21, 11}},
        {"TemporaryFileInALinkedWindowsFolder", "CeMyWritePrivateProfileString",
         Fields({u"s", u"k", u"v", u"\\Scratch\\inside.ini"}), Int32(0), true},
    }),
    [](const auto& info) { return std::string(info.param.name); });

constexpr platform::FileOpenMode kRead{platform::FileAccess::Read, true, platform::FileCreation::OpenExisting};
constexpr platform::FileOpenMode kCreate{platform::FileAccess::Write, true, platform::FileCreation::CreateOrEmpty};

// Each operation of the platform, tried on a link; true when it was refused.
struct OperationCase {
  const char* name;
  std::function<bool(Platform&)> refused;
  friend void PrintTo(const OperationCase& row, std::ostream* out) { *out << row.name; }
};

bool OpenRefused(Platform& device, std::u16string_view path, platform::FileOpenMode mode) {
  platform::FileHandle file = 0;
  if (device.files.Open(path, mode, file) != platform::FileError::None) return true;
  (void)device.files.Close(file);
  return false;
}

bool FindRefused(Platform& device, std::u16string_view path) {
  platform::FindRecord found;
  const auto search = device.files.FindFirst(path, found);
  if (search) device.files.FindClose(*search);
  return !search;
}

bool LoadRefused(Platform& device, std::u16string_view path) {
  const auto library = device.libraries.Load(path);
  if (library) device.libraries.Unload(library);
  return library == 0;
}

class LinkedOperationTest : public DeviceLinksTest, public ::testing::WithParamInterface<OperationCase> {
protected:
  void SetUp() override {
    DeviceLinksTest::SetUp();
    if (IsSkipped()) return;
    MakeDeviceFolder(ScratchPath(u"Sub"));
    fs::create_directory_symlink("Sub", InScratch("here"));
    fs::create_symlink("inside.ini", InScratch("same.ini"));
    fs::create_symlink(outside_ / "none.ini", InScratch("dangling.ini"));
    fs::create_symlink(outside_ / "server.dll", InScratch("linked.dll"));
  }
};

// Links that stay inside the device are not followed either: the device has
// no links, and a link is nothing it can use.
TEST_P(LinkedOperationTest, IsRefused) {
  const auto before = TreeOf(outside_);
  EXPECT_TRUE(GetParam().refused(platform()));
  ExpectNothingOutsideUsed(before);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LinkedOperationTest,
    ::testing::ValuesIn(std::vector<OperationCase>{
        {"OpenThroughAFolderLink", [](Platform& p) { return OpenRefused(p, u"\\Scratch\\out\\x.ini", kRead); }},
        {"OpenOfAFileLink", [](Platform& p) { return OpenRefused(p, u"\\Scratch\\LINKED.ini", kRead); }},
        {"OpenThroughALinkThatStaysInside",
         [](Platform& p) { return OpenRefused(p, u"\\Scratch\\here\\new.ini", kCreate); }},
        {"OpenOfAFileLinkThatStaysInside", [](Platform& p) { return OpenRefused(p, u"\\Scratch\\same.ini", kRead); }},
        {"CreateOverADanglingLink", [](Platform& p) { return OpenRefused(p, u"\\Scratch\\dangling.ini", kCreate); }},
        {"CreateThroughAFolderLink", [](Platform& p) { return OpenRefused(p, u"\\Scratch\\Out\\new.ini", kCreate); }},
        {"FindThroughAFolderLink", [](Platform& p) { return FindRefused(p, u"\\Scratch\\out\\x.ini"); }},
        {"FindOfAFileLink", [](Platform& p) { return FindRefused(p, u"\\Scratch\\linked.ini"); }},
        {"FindByPatternPassesLinksBy", [](Platform& p) { return FindRefused(p, u"\\Scratch\\lin*"); }},
        {"DeleteThroughAFolderLink",
         [](Platform& p) { return p.files.Delete(u"\\Scratch\\out\\x.ini") != platform::FileError::None; }},
        {"DeleteOfAFileLink",
         [](Platform& p) { return p.files.Delete(u"\\Scratch\\linked.ini") != platform::FileError::None; }},
        {"ReplaceIntoAFolderLink",
         [](Platform& p) {
           return p.files.Replace(u"\\Scratch\\inside.ini", u"\\Scratch\\out\\x.ini") != platform::FileError::None;
         }},
        {"ReplaceOutOfAFolderLink",
         [](Platform& p) {
           return p.files.Replace(u"\\Scratch\\out\\x.ini", u"\\Scratch\\taken.ini") != platform::FileError::None;
         }},
        {"ReplaceOfAFileLink",
         [](Platform& p) {
           return p.files.Replace(u"\\Scratch\\inside.ini", u"\\Scratch\\linked.ini") != platform::FileError::None;
         }},
        {"LoadThroughAFolderLink", [](Platform& p) { return LoadRefused(p, u"\\Scratch\\out\\server.dll"); }},
        {"LoadOfAFileLink", [](Platform& p) { return LoadRefused(p, u"\\Scratch\\linked.dll"); }},
        {"StartThroughAFolderLink",
         [](Platform& p) {
           platform::ProcessRecord started;
           if (!p.processes.Create(u"\\Scratch\\out\\Marvox.EXE", std::nullopt, started)) return true;
           p.processes.CloseHandle(started.process);
           p.processes.CloseHandle(started.thread);
           return false;
         }},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvox
