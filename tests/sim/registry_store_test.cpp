// The simulated device's registry store: how it takes paths, names and
// handles, the store a process keeps open, and several processes of one
// device writing at once.
#include <filesystem>
#include <latch>
#include <map>
#include <thread>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "marvox/sim/device.h"
#include "marvox/sim/registry.h"
#include "registry_fixture.h"

namespace marvox::registry {
namespace {

namespace fs = std::filesystem;
using testing::Concat;
using testing::Utf16;

// The device's keys below the scratch key, as created, with their values'
// names, "path|name".
std::vector<std::u16string> StoredNames(std::u16string_view under) {
  std::vector<std::u16string> names;
  for (const auto& key : sim::ReadRegistryStore(sim::RegistryStoreFile(sim::CurrentDeviceFolder()))) {
    if (key.path.rfind(under, 0) != 0) continue;
    names.push_back(key.path.substr(under.size()));
    for (const auto& value : key.values) names.push_back(key.path.substr(under.size()) + u"|" + value.name);
  }
  return names;
}

// Keys and values keep the names they were created with.
TEST_F(RegistryStoreTest, TheStoreKeepsTheNamesAsCreated) {
  const auto key = Create(ScratchKey() + u"\\Ärger\\Жук\\Mixed");
  EXPECT_EQ(Set(key, u"ValueName", u"first"), 0);
  EXPECT_EQ(Set(key, u"VALUENAME", u"second"), 0);
  registry().CloseKey(key);
  EXPECT_EQ(StoredNames(u"HKEY_CURRENT_USER\\" + ScratchKey()),
            (std::vector<std::u16string>{u"", u"\\Ärger", u"\\Ärger\\Жук", u"\\Ärger\\Жук\\Mixed",
                                         u"\\Ärger\\Жук\\Mixed|ValueName"}));
}

struct PathCase {
  const char* name;
  std::u16string_view created, opened;  // below the scratch key
};

class KeyPathRulesTest : public RegistryStoreTest, public ::testing::WithParamInterface<PathCase> {};

// On the simulated device a key path is its names: empty ones, from a
// leading, trailing or repeated "\", are skipped.
TEST_P(KeyPathRulesTest, EmptyNamesAreSkipped) {
  const auto key = Create(ScratchKey() + std::u16string(GetParam().created));
  EXPECT_EQ(Set(key, u"Where", GetParam().created), 0);
  registry().CloseKey(key);
  platform::RegistryKey opened = 0;
  ASSERT_EQ(Open(ScratchKey() + std::u16string(GetParam().opened), opened), 0);
  std::uint32_t type = 0, size = 0;
  EXPECT_EQ(registry().QueryValue(opened, u"Where", type, nullptr, size), 0);
  registry().CloseKey(opened);
}

INSTANTIATE_TEST_SUITE_P(Paths, KeyPathRulesTest,
                         ::testing::ValuesIn(std::vector<PathCase>{
                             {"RepeatedSeparator", u"\\A\\\\B", u"\\A\\B"},
                             {"TrailingSeparator", u"\\A\\B\\", u"\\A\\B"},
                             {"LeadingSeparator", u"\\\\A\\B", u"\\A\\B"},
                             {"OnlySeparators", u"\\\\\\", u""},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST_F(RegistryStoreTest, RootWithEmptyPathIsTheRootItself) {
  platform::RegistryKey root = 0;
  ASSERT_EQ(registry().OpenKey(kUsers, u"", platform::kKeyAllAccess, root), 0);
  EXPECT_EQ(Set(root, u"AtTheRoot", u"x"), 0);
  registry().CloseKey(root);
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_USERS", u"", u"", u"AtTheRoot"})),
            (Bytes{6, '0', 'x', 0, 0, 0}));
}

TEST_F(RegistryStoreTest, NamesThatCannotBeStoredAreRefused) {
  const auto key = Create(ScratchKey());
  const std::u16string withZero(u"a\0b", 3);
  const std::u16string unpaired(1, static_cast<char16_t>(0xD800));
  EXPECT_EQ(Set(key, withZero, u"x"), platform::kRegistryInvalidParameter);
  EXPECT_EQ(Set(key, unpaired, u"x"), platform::kRegistryInvalidParameter);
  platform::RegistryKey other = 0;
  EXPECT_EQ(Open(ScratchKey() + u"\\" + unpaired, other), platform::kRegistryInvalidParameter);
  registry().CloseKey(key);
}

TEST_F(RegistryStoreTest, HandlesAreGoodUntilClosed) {
  const auto key = Create(ScratchKey());
  const auto second = Create(ScratchKey());
  EXPECT_NE(key, second);
  EXPECT_EQ(registry().CloseKey(key), 0);
  EXPECT_EQ(registry().CloseKey(key), platform::kRegistryInvalidHandle);
  EXPECT_EQ(Set(key, u"Late", u"x"), platform::kRegistryInvalidHandle);
  EXPECT_EQ(Set(second, u"InTime", u"x"), 0);
  EXPECT_EQ(registry().CloseKey(second), 0);
  EXPECT_EQ(registry().CloseKey(kLocalMachine), 0);  // a predefined key needs no closing
}

// ---- The store kept open by a process

// How many descriptors of this process lead to the file, deleted or not.
std::size_t DescriptorsOf(const fs::path& file) {
  const auto wanted = fs::canonical(file).string();
  std::size_t count = 0;
  std::error_code error;
  for (fs::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end; entry.increment(error)) {
    std::error_code unreadable;
    const auto target = fs::read_symlink(entry->path(), unreadable).string();
    count += target == wanted || target == wanted + " (deleted)";
  }
  return count;
}

constexpr std::u16string_view kLocalMachine16 = u"HKEY_LOCAL_MACHINE";

TEST_F(RegistryStoreTest, ADeviceMadeAgainAtTheSamePathHasAStoreOfItsOwn) {
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({kLocalMachine16, u"Software\\Again", u"", u"Old", u"x"})),
            (Bytes{6, '0'}));
  const auto folder = sim::CurrentDeviceFolder();
  fs::remove_all(folder);
  sim::CreateDevice(folder, sim::DeviceSettings{});
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({kLocalMachine16, u"Software\\Again", u"", u"Old"})),
            (Bytes{6, '2', 0, 0}));
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({kLocalMachine16, u"Software\\Again", u"", u"New", u"y"})),
            (Bytes{6, '0'}));
  EXPECT_EQ(StoredTexts(DeviceRegistryStore(), u"HKEY_LOCAL_MACHINE\\Software\\Again"),
            (NamedTexts{{u"HKEY_LOCAL_MACHINE\\Software\\Again|New", u"y"}}));
}

// A process that walks many devices keeps a few stores open, not all.
TEST_F(RegistryStoreTest, StoresOfDevicesLeftBehindAreClosed) {
  const Bytes set = Fields({kLocalMachine16, u"Software\\Walk", u"", u"Here", u"x"});
  const auto first = sim::CurrentDeviceFolder();
  EXPECT_EQ(Module().Call("CeSetRegValue", set), (Bytes{6, '0'}));
  EXPECT_EQ(DescriptorsOf(sim::RegistryStoreFile(first)), 1u);
  std::vector<fs::path> walked;
  for (int device = 0; device < 10; ++device) {
    walked.push_back(first.string() + "-walked-" + std::to_string(device));
    sim::CreateDevice(walked.back(), sim::DeviceSettings{});
    sim::UseDevice(walked.back());
    EXPECT_EQ(Module().Call("CeSetRegValue", set), (Bytes{6, '0'}));
  }
  EXPECT_EQ(DescriptorsOf(sim::RegistryStoreFile(first)), 0u);
  EXPECT_EQ(DescriptorsOf(sim::RegistryStoreFile(walked.back())), 1u);
  sim::UseDevice(first);
  for (const auto& folder : walked) fs::remove_all(folder);
}

// Threads use connections of their own at once; those of threads that have
// ended are closed, but for a few kept for the next calls.
TEST_F(RegistryStoreTest, ConnectionsOfThreadsThatEndedAreClosed) {
  constexpr int kThreads = 16;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const auto name = text::FromAscii("t" + std::to_string(t));
      for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", name, name})),
                  (Bytes{6, '0'}));
        EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"", name})),
                  Concat(Bytes{6, '0'}, Concat(Utf16(name), {0, 0})));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each connection has the write-ahead log open. (Descriptors of the store
  // file itself SQLite keeps for reuse while the process has it open.)
  EXPECT_LT(DescriptorsOf(DeviceRegistryStore().string() + "-wal"), static_cast<std::size_t>(kThreads));
}

// ---- Several processes of one device

// What the writers stored, "key|value name" and text.
std::map<std::u16string, std::u16string> WrittenValues() {
  std::map<std::u16string, std::u16string> values;
  const std::u16string_view below = u"HKEY_LOCAL_MACHINE\\Software\\Concurrent\\";
  for (const auto& [name, text] : StoredTexts(DeviceRegistryStore(), below)) values[name.substr(below.size())] = text;
  return values;
}

std::unique_ptr<platform::HostProcess> StartWriter(int writer, int values) {
  return platform::HostProcess::Start(platform::ThisProgramFolder() / platform::ExecutableFileName("registry_writer"),
                                      {std::to_string(writer), std::to_string(values)});
}

TEST_F(RegistryStoreTest, SeveralProcessesLoseNoValue) {
  constexpr int kWriters = 6, kValues = 25;
  std::vector<std::unique_ptr<platform::HostProcess>> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.push_back(StartWriter(w, kValues));
    ASSERT_TRUE(writers.back());
  }
  for (const auto& writer : writers) ASSERT_EQ(writer->WaitForExit(std::chrono::minutes(2)), 0);
  const auto values = WrittenValues();
  EXPECT_EQ(values.size(), 2u * kWriters * kValues);
  for (int w = 1; w <= kWriters; ++w) {
    for (int n = 0; n < kValues; ++n) {
      const auto data = text::FromAscii("value " + std::to_string(w) + " " + std::to_string(n));
      const auto shared = text::FromAscii("Shared|w" + std::to_string(w) + "-" + std::to_string(n));
      const auto own = text::FromAscii("Writer" + std::to_string(w) + "|n" + std::to_string(n));
      EXPECT_EQ(values.count(shared) ? values.at(shared) : u"(missing)", data) << Utf8(shared);
      EXPECT_EQ(values.count(own) ? values.at(own) : u"(missing)", data) << Utf8(own);
    }
  }
}

// A writer killed at any moment leaves every change whole or absent, and the
// store usable.
TEST_F(RegistryStoreTest, KilledWriterLeavesTheStoreWhole) {
  const auto writer = StartWriter(7, 0);
  ASSERT_TRUE(writer);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  writer->Kill();
  const auto values = WrittenValues();
  EXPECT_GT(values.size(), 0u);
  for (const auto& [name, data] : values) {
    const auto number = name.substr(name.find_first_of(u"-n", name.find(u'|')) + 1);
    EXPECT_EQ(data, u"value 7 " + number) << Utf8(name);
  }
  EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_LOCAL_MACHINE", u"Software\\Concurrent", u"After", u"V", u"t"})),
            (Bytes{6, '0'}));
}

}  // namespace
}  // namespace marvox::registry
