// What changes on the simulated device between two calls, by hand or by a
// tool, counts at the next call: a process keeps what it knows of a device
// only while the files it learned it from stay the same.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "marvox/sim/device.h"
#include "module_calls.h"
#include "test_device.h"
#include "file_text.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::Fields;
using testing::Module;

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// An 8-bit profile whose one key holds value.
std::string ProfileHolding(const std::string& value) { return "[Panel]\r\nName=" + value + "\r\n"; }

Bytes Lookup(std::u16string_view file) {
  return Module().Call("CeMyGetPrivateProfileString", Fields({u"Panel", u"Name", u"none", file}));
}

Bytes Found(std::u16string_view value) {
  return testing::Concat({static_cast<std::uint8_t>(value.size()), 0, 0, 0},
                         testing::Utf16(std::u16string(value) + u'\0'));
}

Bytes Locale(std::string_view digits) {
  Bytes reply{6};
  reply.insert(reply.end(), digits.begin(), digits.end());
  reply.push_back(0);
  return reply;
}

// The file system stamps a change with a clock that moves in steps of a few
// milliseconds; a file changed twice within one step, keeping its size, looks
// the same to one stat. A person's edit comes later than that.
void LetTheFileClockMoveOn() { std::this_thread::sleep_for(50ms); }

// With a host folder for a card and a place for a link, beside the device's
// folder; both removed after the test.
class DeviceChangesTest : public testing::DeviceTest {
public:
  void SetUp() override {
    DeviceTest::SetUp();
    card_ = Folder().string() + "-card";
    link_ = Folder().string() + "-link";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(card_, ignored);
    fs::remove(link_, ignored);
    DeviceTest::TearDown();
  }

  fs::path Folder() const { return sim::CurrentDeviceFolder(); }

  // device.conf written in place, as an editor does: the same file, other
  // bytes.
  void EditSettings(const std::function<std::string(std::string)>& edit) {
    const auto file = sim::SettingsFile(Folder());
    const auto edited = edit(testing::FileText(file));
    LetTheFileClockMoveOn();
    std::fstream(file, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << edited;
  }

  // The card's folder with a profile whose key holds value.
  void CardHolding(const std::string& value) {
    fs::create_directories(card_);
    WriteFile(card_ / "panel.ini", ProfileHolding(value));
  }

  using DeviceTest::MountVolume;
  using DeviceTest::WriteDeviceFile;

  fs::path card_, link_;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct SettingsEdit {
  const char* name;
  // Sets the device up, makes the edit and gives the request that shows it.
  std::function<void(DeviceChangesTest&)> before, edit;
  std::string call;
  Bytes request, replyBefore, replyAfter;
};

void PrintTo(const SettingsEdit& edit, std::ostream* out) { *out << edit.name; }

class HandEditedSettingsTest : public DeviceChangesTest, public ::testing::WithParamInterface<SettingsEdit> {};

TEST_P(HandEditedSettingsTest, TakesEffectAtTheNextCall) {
  const auto& change = GetParam();
  change.before(*this);
  EXPECT_EQ(Module().Call(change.call, change.request), change.replyBefore);
  change.edit(*this);
  EXPECT_EQ(Module().Call(change.call, change.request), change.replyAfter);
}

const Bytes kLookupOnTheCard = Fields({u"Panel", u"Name", u"none", u"\\Card\\panel.ini"});

// CeGetProcessor's reply for a device of that operating system.
Bytes Processor(std::string_view system) {
  Bytes reply{6};
  for (const std::string_view text : {std::string_view("ARMV4I"), std::string_view("47"), std::string_view("UNICODE"), system}) {
    reply.insert(reply.end(), text.begin(), text.end());
    reply.push_back(0);
  }
  return reply;
}

void EditLine(DeviceChangesTest& test, const std::string& from, const std::string& to) {
  test.EditSettings([&](std::string text) { return Replaced(std::move(text), from, to); });
}

std::string CardLine(const DeviceChangesTest& test) { return "volume \\Card = " + test.card_.string() + "\n"; }

const std::vector<SettingsEdit> kSettingsEdits = {
    {"LocaleChanged", [](auto&) {}, [](auto& test) { EditLine(test, "locale = 1033", "locale = 1031"); },
     "CeGetUserDefaultLCID", {}, Locale("1033"), Locale("1031")},
    {"VersionChanged", [](auto&) {}, [](auto& test) { EditLine(test, "os.major = 5", "os.major = 6"); },
     "CeGetProcessor", {}, Processor("WINCE 5.0"), Processor("WINCE 6.0")},
    {"VolumeAdded", [](auto& test) { test.CardHolding("on the card"); },
     [](auto& test) { test.EditSettings([&](std::string text) { return text + CardLine(test); }); },
     "CeMyGetPrivateProfileString", kLookupOnTheCard, Found(u"none"), Found(u"on the card")},
    {"VolumeRemoved",
     [](auto& test) {
       test.CardHolding("on the card");
       test.MountVolume(u"\\Card", test.card_);
     },
     [](auto& test) { EditLine(test, CardLine(test), ""); }, "CeMyGetPrivateProfileString", kLookupOnTheCard,
     Found(u"on the card"), Found(u"none")},
};

INSTANTIATE_TEST_SUITE_P(Edits, HandEditedSettingsTest, ::testing::ValuesIn(kSettingsEdits),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeviceChangesTest, ADeviceMadeAgainAtTheSamePathIsANewDevice) {
  WriteDeviceFile(ScratchPath(u"panel.ini"), ProfileHolding("old device"));
  ASSERT_EQ(Lookup(ScratchPath(u"panel.ini")), Found(u"old device"));
  ASSERT_EQ(Module().Call("CeGetUserDefaultLCID"), Locale("1033"));
  const auto folder = Folder();
  fs::remove_all(folder);
  LetTheFileClockMoveOn();
  sim::DeviceSettings settings;
  settings.locale = 1031;
  sim::CreateDevice(folder, settings);
  EXPECT_EQ(Lookup(ScratchPath(u"panel.ini")), Found(u"none"));
  EXPECT_EQ(Module().Call("CeGetUserDefaultLCID"), Locale("1031"));
  WriteDeviceFile(ScratchPath(u"panel.ini"), ProfileHolding("new device"));
  EXPECT_EQ(Lookup(ScratchPath(u"panel.ini")), Found(u"new device"));
}

// A process that goes from device to device keeps what it knows of a few;
// each answers for itself, the first ones again after the others.
TEST_F(DeviceChangesTest, EachOfManyDevicesAnswersForItself) {
  const auto own = Folder();
  std::vector<fs::path> devices;
  for (std::uint32_t locale = 1030; locale < 1037; ++locale) {
    devices.push_back(own.string() + "-" + std::to_string(locale));
    sim::DeviceSettings settings;
    settings.locale = locale;
    sim::CreateDevice(devices.back(), settings);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t i = 0; i < devices.size(); ++i) {
      sim::UseDevice(devices[i]);
      EXPECT_EQ(Module().Call("CeGetUserDefaultLCID"), Locale(std::to_string(1030 + i))) << "pass " << pass;
    }
  }
  sim::UseDevice(own);
  for (const auto& device : devices) fs::remove_all(device);
}

// Threads that look up a file on a card while the card comes and goes in
// the settings each get one of the two answers.
TEST_F(DeviceChangesTest, ThreadsShareTheDeviceWhileItsSettingsChange) {
  CardHolding("on the card");
  const auto folder = Folder();
  auto withCard = sim::ReadSettings(folder);
  auto withoutCard = withCard;
  withCard.volumes.push_back({"\\Card", card_});
  std::atomic<bool> changing = true;
  std::atomic<int> wrong = 0, lookups = 0;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 8; ++thread) {
    threads.emplace_back([&] {
      while (changing || lookups < 100) {
        const auto reply = Lookup(u"\\Card\\panel.ini");
        wrong += reply != Found(u"on the card") && reply != Found(u"none");
        ++lookups;
      }
    });
  }
  for (int change = 0; change < 40; ++change) sim::WriteSettings(folder, change % 2 ? withoutCard : withCard);
  changing = false;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Lookup(u"\\Card\\panel.ini"), Found(u"none")) << "the last settings, without the card";
}

// A card pulled and put back: its folder gone, then made anew.
TEST_F(DeviceChangesTest, AVolumesFolderMadeAgainIsFoundAnew) {
  fs::create_directories(card_);
  MountVolume(u"\\Card", card_);
  const Bytes write = Fields({u"Panel", u"Name", u"written", u"\\Card\\panel.ini"});
  ASSERT_EQ(Module().Call("CeMyWritePrivateProfileString", write), (Bytes{1, 0, 0, 0}));
  ASSERT_EQ(Lookup(u"\\Card\\panel.ini"), Found(u"written"));

  fs::remove_all(card_);
  EXPECT_EQ(Lookup(u"\\Card\\panel.ini"), Found(u"none"));
  EXPECT_EQ(Module().Call("CeMyWritePrivateProfileString", write), (Bytes{0, 0, 0, 0})) << "no card, no file";
  EXPECT_FALSE(fs::exists(card_));

  CardHolding("put back");
  EXPECT_EQ(Lookup(u"\\Card\\panel.ini"), Found(u"put back"));
  const Bytes rewrite = Fields({u"Panel", u"Name", u"rewritten", u"\\Card\\panel.ini"});
  EXPECT_EQ(Module().Call("CeMyWritePrivateProfileString", rewrite), (Bytes{1, 0, 0, 0}));
  EXPECT_NE(testing::FileText(card_ / "panel.ini").find(testing::Utf16Text(u"Name=rewritten")), std::string::npos)
      << "written into the folder that is there now";
}

// A link above the device's file system or a volume's folder is the host's
// own business: the device's paths are found below it all the same, and a
// link below it still names nothing.
struct LinkedFolder {
  const char* name;
  bool linkTheDevice;  // else the volume's host folder
};

void PrintTo(const LinkedFolder& linked, std::ostream* out) { *out << linked.name; }

class LinkAboveTheDeviceTest : public DeviceChangesTest, public ::testing::WithParamInterface<LinkedFolder> {};

TEST_P(LinkAboveTheDeviceTest, PathsBelowItAreFound) {
  CardHolding("on the card");
  WriteDeviceFile(ScratchPath(u"panel.ini"), ProfileHolding("in the device"));
  fs::create_symlink(card_ / "panel.ini", card_ / "linked.ini");
  if (GetParam().linkTheDevice) {
    MountVolume(u"\\Card", card_);
    fs::create_directory_symlink(Folder(), link_);
    sim::UseDevice(link_);
  } else {
    fs::create_directory_symlink(card_, link_);
    MountVolume(u"\\Card", link_);
  }
  EXPECT_EQ(Lookup(ScratchPath(u"panel.ini")), Found(u"in the device"));
  EXPECT_EQ(Lookup(u"\\Card\\panel.ini"), Found(u"on the card"));
  EXPECT_EQ(Lookup(u"\\CARD\\Panel.INI"), Found(u"on the card")) << "names in another letter case";
  EXPECT_EQ(Lookup(u"\\Card\\linked.ini"), Found(u"none")) << "a link below the volume's folder";
  const Bytes write = Fields({u"Panel", u"Name", u"written", u"\\Card\\panel.ini"});
  EXPECT_EQ(Module().Call("CeMyWritePrivateProfileString", write), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Lookup(u"\\Card\\panel.ini"), Found(u"written"));
  EXPECT_TRUE(fs::is_symlink(card_ / "linked.ini"));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkAboveTheDeviceTest,
                         ::testing::ValuesIn(std::vector<LinkedFolder>{{"DeviceFolder", true}, {"VolumeFolder", false}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox
