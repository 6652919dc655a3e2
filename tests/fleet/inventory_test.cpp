#include "fleet/inventory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "commands.h"
#include "marvox/host_platform/host_processes.h"
#include "requests.h"

namespace marvox::client {
namespace {

namespace fs = std::filesystem;

class InventoryFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("marvox-inventory-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Write(const std::string& text) const {
    const auto file = folder_ / "devices.toml";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  fs::path folder_;
};

TEST_F(InventoryFileTest, DevicesWithTheirDefaultsByName) {
  const auto elsewhere = fs::temp_directory_path() / "panels" / "mixer-3.token";
  const auto file = Write(R"(
[devices.mixer-3]
host = "10.0.2.13"
port = 9871
token-file = ")" + elsewhere.generic_string() + R"("
tags = ["line2", "mixers"]

[devices."filler 1"]
token-file = "tokens/filler-1.token"
plain = true
)");
  const auto inventory = LoadInventory(file);
  ASSERT_EQ(inventory.devices.size(), 2u);
  const auto& filler = inventory.devices[0];
  EXPECT_EQ(filler.name, "filler 1");
  EXPECT_EQ(filler.host, "127.0.0.1");
  EXPECT_EQ(filler.port, 9870);
  EXPECT_EQ(filler.tokenFile, folder_ / "tokens" / "filler-1.token");  // beside the inventory
  EXPECT_TRUE(filler.tags.empty());
  EXPECT_TRUE(filler.plain);
  const auto& mixer = inventory.devices[1];
  EXPECT_EQ(mixer.name, "mixer-3");
  EXPECT_EQ(mixer.host, "10.0.2.13");
  EXPECT_EQ(mixer.port, 9871);
  EXPECT_EQ(mixer.tokenFile, elsewhere);
  EXPECT_EQ(mixer.tags, (std::vector<std::string>{"line2", "mixers"}));
  EXPECT_FALSE(mixer.plain);
}

TEST_F(InventoryFileTest, AnEmptyFileListsNoDevices) {
  EXPECT_TRUE(LoadInventory(Write("")).devices.empty());
}

struct BadInventory {
  const char* name;
  const char* text;
  const char* said;  // in the usage error, after the file's name
};

class BadInventoryTest : public InventoryFileTest, public ::testing::WithParamInterface<BadInventory> {};

TEST_P(BadInventoryTest, IsAUsageErrorThatNamesTheEntryOrTheLine) {
  const auto file = Write(GetParam().text);
  try {
    LoadInventory(file);
    ADD_FAILURE() << "loaded";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(file.string() + " line " + GetParam().said), std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BadInventoryTest,
    ::testing::ValuesIn(std::vector<BadInventory>{
        {"NoTokenFile", "[devices.a]\ntoken-file = \"a\"\n\n[devices.b]\nhost = \"x\"\n", "4: the device b has no token-file"},
        {"DeviceNamedAll", "[devices.all]\ntoken-file = \"t\"\n", "1: the device all: \"all\" is the word of --on"},
        {"NotToml", "[devices.a]\ntoken-file = \"t\"\nport = = 3\n", "3: "},
        {"PortOutOfRange", "[devices.a]\ntoken-file = \"t\"\nport = 70000\n", "1: the device a: port must be"},
        {"PortAsText", "[devices.a]\ntoken-file = \"t\"\nport = \"9870\"\n", "1: the device a: port must be"},
        {"EmptyHost", "[devices.a]\ntoken-file = \"t\"\nhost = \"\"\n", "1: the device a: host must be a text"},
        {"TagsNotTexts", "[devices.a]\ntoken-file = \"t\"\ntags = [\"x\", 2]\n", "1: the device a: tags must be"},
        {"PlainNotABoolean", "[devices.a]\ntoken-file = \"t\"\nplain = \"yes\"\n", "1: the device a: plain must be true or false"},
        // The token would cross the network in the clear.
        {"PlainToAnotherMachine", "[devices.a]\ntoken-file = \"t\"\nhost = \"10.0.2.13\"\nplain = true\n",
         "1: the device a: plain = true, but plain text is spoken to this machine's loopback only"},
        {"MisspeltKey", "[devices.a]\ntoken_file = \"t\"\n", "1: the device a has \"token_file\""},
        {"DeviceNotATable", "[devices]\na = 3\n", "2: the device a is not a table"},
        {"OtherTable", "[panels.a]\ntoken-file = \"t\"\n", "1: an inventory holds [devices.NAME] tables only"},
    }),
    [](const auto& info) { return info.param.name; });

// Only a plain file of at most 16 MiB is read: nothing else is waited on
// (a FIFO's writer) or read on without end (/dev/zero).
struct OddPath {
  const char* name;
  // The path, made in folder; nothing where this system has no such thing.
  std::function<std::optional<fs::path>(const fs::path& folder)> make;
  const char* said;
};

class OddPathTest : public InventoryFileTest, public ::testing::WithParamInterface<OddPath> {};

TEST_P(OddPathTest, IsAUsageErrorInWords) {
  const auto path = GetParam().make(folder_);
  if (!path) GTEST_SKIP() << "this system has none";
  const auto said = path->string() + " " + GetParam().said;
  try {
    LoadInventory(*path);
    ADD_FAILURE() << "loaded";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(said), std::string::npos) << error.what();
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunMarvoxctl({"--devices", path->string(), "--on", "all", "device", "version"}, out, err), kExitUsage);
  EXPECT_NE(err.str().find(said), std::string::npos) << err.str();
}

std::optional<fs::path> Fifo(const fs::path& folder) {
#ifdef _WIN32
  (void)folder;
  return std::nullopt;
#else
  const auto fifo = folder / "devices.fifo";
  auto mkfifo = platform::HostProcess::Start("/usr/bin/mkfifo", {fifo.string()});
  if (!mkfifo || mkfifo->WaitForExit(std::chrono::seconds(20)) != 0) return std::nullopt;
  return fifo;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OddPathTest,
    ::testing::ValuesIn(std::vector<OddPath>{
        {"Missing", [](const fs::path& folder) { return folder / "missing.toml"; }, "does not exist"},
        {"Folder", [](const fs::path& folder) { return folder; }, "is not a plain file"},
        {"Fifo", Fifo, "is not a plain file"},
        {"EndlessDevice",
         [](const fs::path&) -> std::optional<fs::path> {
           if (fs::exists("/dev/zero")) return fs::path("/dev/zero");
           return std::nullopt;
         },
         "is not a plain file"},
        {"LargerThan16MiB",
         [](const fs::path& folder) {
           const auto file = folder / "large.toml";
           std::ofstream{file};
           fs::resize_file(file, (16u << 20) + 1);
           return file;
         },
         "is larger than an inventory is read (16 MiB)"},
    }),
    [](const auto& info) { return info.param.name; });

// A tag that is a device's name would make --on NAME select both.
TEST_F(InventoryFileTest, ATagThatIsADevicesNameIsAUsageError) {
  const auto file = Write("[devices.mixer-2]\ntoken-file = \"t\"\n\n"
                          "[devices.mixer-3]\ntoken-file = \"t\"\ntags = [\"mixers\", \"mixer-2\"]\n");
  try {
    LoadInventory(file);
    ADD_FAILURE() << "loaded";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find("the device mixer-3 has the tag mixer-2, which is the name of the device "
                                             "mixer-2: --on mixer-2 would select both"),
              std::string::npos)
        << error.what();
  }
}

Inventory Plant() {
  return {"plant.toml",
          {{"filler-1", "h", 1, "t", {"line1"}},
           {"mixer-2", "h", 2, "t", {"line1", "mixers"}},
           {"mixer-3", "h", 3, "t", {"line2", "mixers"}},
           {"press-4", "h", 4, "t", {"line2"}}}};
}

std::vector<std::string> Names(const std::vector<InventoryDevice>& devices) {
  std::vector<std::string> names;
  for (const auto& device : devices) names.push_back(device.name);
  return names;
}

struct Selection {
  const char* name;
  std::vector<std::string> values;
  std::vector<std::string> selected;
};

class SelectionTest : public ::testing::TestWithParam<Selection> {};

TEST_P(SelectionTest, IsTheUnionOfNamesAndTagsByName) {
  EXPECT_EQ(Names(SelectDevices(Plant(), GetParam().values)), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SelectionTest,
    ::testing::ValuesIn(std::vector<Selection>{
        {"Name", {"mixer-3"}, {"mixer-3"}},
        {"Tag", {"mixers"}, {"mixer-2", "mixer-3"}},
        {"TagsAndNames", {"press-4", "line1"}, {"filler-1", "mixer-2", "press-4"}},
        {"Overlapping", {"mixers", "line2", "mixer-3"}, {"mixer-2", "mixer-3", "press-4"}},
        {"All", {"all"}, {"filler-1", "mixer-2", "mixer-3", "press-4"}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(SelectionErrorTest, AValueThatNamesNothingIsAUsageError) {
  for (const auto& values : std::vector<std::vector<std::string>>{{"mixrs"}, {"mixers", "line3"}, {""}}) {
    try {
      SelectDevices(Plant(), values);
      ADD_FAILURE() << "selected";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find("--on " + values.back() + ": no device or tag of plant.toml"),
                std::string::npos)
          << error.what();
    }
  }
  EXPECT_THROW(SelectDevices({"empty.toml", {}}, {"all"}), UsageError);
}

struct Folders {
  const char* name;
  std::map<std::string, std::string> environment;
  fs::path inventory;
};

class UserFoldersTest : public ::testing::TestWithParam<Folders> {};

TEST_P(UserFoldersTest, InventoryIsFoundInTheConfigurationFolder) {
  const auto environment = [&](const char* name) -> std::optional<std::string> {
    const auto found = GetParam().environment.find(name);
    if (found == GetParam().environment.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(DefaultInventoryFile(environment), GetParam().inventory);
}

#ifdef _WIN32
const std::vector<Folders> kFolders = {
    {"ApplicationData", {{"APPDATA", "C:\\Users\\op\\AppData\\Roaming"}},
     fs::path("C:\\Users\\op\\AppData\\Roaming") / "marvox-remote" / "devices.toml"},
    {"ProfileWithoutApplicationData", {{"USERPROFILE", "C:\\Users\\op"}},
     fs::path("C:\\Users\\op") / "AppData/Roaming" / "marvox-remote" / "devices.toml"},
};
#else
const std::vector<Folders> kFolders = {
    {"XdgConfigHome", {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/op"}}, "/cfg/marvox-remote/devices.toml"},
    {"Home", {{"HOME", "/home/op"}}, "/home/op/.config/marvox-remote/devices.toml"},
};
#endif

INSTANTIATE_TEST_SUITE_P(Environments, UserFoldersTest, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marvox::client
