#include <filesystem>
#include <latch>
#include <map>
#include <thread>

#include "marvox/host_platform/host_modules.h"
#include "marvox/host_platform/host_processes.h"
#include "registry_fixture.h"

// The platform registry itself: the simulated device's store where the
// Windows registry is the model, and both where they agree.
namespace marvox::registry {
namespace {

namespace fs = std::filesystem;
using testing::Concat;
using testing::Utf16;

class RegistryStoreTest : public RegistryTest {
protected:
  platform::Registry& registry() const { return platform().registry; }

  platform::RegistryKey Create(std::u16string_view path, std::uint32_t access = platform::kKeyAllAccess) const {
    platform::RegistryKey key = 0;
    EXPECT_EQ(registry().CreateKey(kCurrentUser, path, access, key), 0) << Utf8(path);
    return key;
  }
  platform::RegistryStatus Open(std::u16string_view path, platform::RegistryKey& key,
                                std::uint32_t access = platform::kKeyAllAccess) const {
    return registry().OpenKey(kCurrentUser, path, access, key);
  }
  platform::RegistryStatus Set(platform::RegistryKey key, std::u16string_view name, std::u16string_view text) const {
    return registry().SetValue(key, name, platform::kRegistryString, Concat(Utf16(text), {0, 0}));
  }
};

#if MARVOX_SIMULATED_DEVICE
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
#endif

TEST_F(RegistryStoreTest, NamesIgnoreLetterCaseAndKeepTheirs) {
  const auto key = Create(ScratchKey() + u"\\Ärger\\Жук\\Mixed");
  EXPECT_EQ(Set(key, u"ValueName", u"first"), 0);
  EXPECT_EQ(Set(key, u"VALUENAME", u"second"), 0);
  registry().CloseKey(key);
  platform::RegistryKey same = 0;
  ASSERT_EQ(Open(ScratchKey() + u"\\ärger\\ЖУК\\MIXED", same), 0);
  std::uint32_t type = 0, size = 64;
  Bytes data(size);
  EXPECT_EQ(registry().QueryValue(same, u"valuename", type, data.data(), size), 0);
  registry().CloseKey(same);
  data.resize(size);
  EXPECT_EQ(data, Concat(Utf16(u"second"), {0, 0}));
#if MARVOX_SIMULATED_DEVICE
  EXPECT_EQ(StoredNames(u"HKEY_CURRENT_USER\\" + ScratchKey()),
            (std::vector<std::u16string>{u"", u"\\Ärger", u"\\Ärger\\Жук", u"\\Ärger\\Жук\\Mixed",
                                         u"\\Ärger\\Жук\\Mixed|ValueName"}));
#endif
}

struct PathCase {
  const char* name;
  std::u16string_view created, opened;  // below the scratch key
};

class KeyPathRulesTest : public RegistryStoreTest, public ::testing::WithParamInterface<PathCase> {};

// On the simulated device a key path is its names: empty ones, from a
// leading, trailing or repeated "\", are skipped.
TEST_P(KeyPathRulesTest, EmptyNamesAreSkipped) {
  MARVOX_SIMULATED_DEVICE_ONLY("how a path's empty names are taken is the store's own");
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
  MARVOX_SIMULATED_DEVICE_ONLY("the desktop's roots are the machine's, not for a test to write");
  platform::RegistryKey root = 0;
  ASSERT_EQ(registry().OpenKey(kUsers, u"", platform::kKeyAllAccess, root), 0);
  EXPECT_EQ(Set(root, u"AtTheRoot", u"x"), 0);
  registry().CloseKey(root);
  EXPECT_EQ(Module().Call("CeGetRegValue", Fields({u"HKEY_USERS", u"", u"", u"AtTheRoot"})),
            (Bytes{6, '0', 'x', 0, 0, 0}));
}

TEST_F(RegistryStoreTest, KeyOpenedToQueryRefusesWrites) {
  registry().CloseKey(Create(ScratchKey()));
  platform::RegistryKey key = 0;
  ASSERT_EQ(Open(ScratchKey(), key, platform::kKeyQueryValue), 0);
  EXPECT_EQ(Set(key, u"Refused", u"x"), platform::kRegistryAccessDenied);
  registry().CloseKey(key);
}

TEST_F(RegistryStoreTest, QueryTellsTheSizeOfAValueThatDoesNotFit) {
  const auto key = Create(ScratchKey());
  ASSERT_EQ(Set(key, u"Ten", u"four"), 0);
  std::uint32_t type = 0, size = 4;
  Bytes data(size);
  EXPECT_EQ(registry().QueryValue(key, u"Ten", type, data.data(), size), platform::kRegistryMoreData);
  EXPECT_EQ(size, 10u);
  size = 0;
  EXPECT_EQ(registry().QueryValue(key, u"Ten", type, nullptr, size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(type, platform::kRegistryString);
  registry().CloseKey(key);
}

TEST_F(RegistryStoreTest, DeleteTreeRemovesAKeyAndAllBelowIt) {
  const auto key = Create(ScratchKey() + u"\\Doomed\\Deeper");
  ASSERT_EQ(Set(key, u"Value", u"x"), 0);
  const auto kept = Create(ScratchKey());
  ASSERT_EQ(Set(kept, u"Kept", u"x"), 0);
  EXPECT_EQ(registry().DeleteTree(kCurrentUser, ScratchKey() + u"\\Doomed"), 0);
  platform::RegistryKey gone = 0;
  EXPECT_EQ(Open(ScratchKey() + u"\\Doomed", gone), platform::kRegistryNotFound);
  EXPECT_EQ(Set(key, u"Late", u"x"), platform::kRegistryKeyDeleted);  // the handle outlived its key
  EXPECT_TRUE(StoredValue(kCurrentUser, ScratchKey(), u"Kept"));
  // An empty path empties the key and keeps it.
  EXPECT_EQ(registry().DeleteTree(kept, u""), 0);
  EXPECT_FALSE(StoredValue(kCurrentUser, ScratchKey(), u"Kept"));
  EXPECT_EQ(Set(kept, u"Again", u"x"), 0);
  registry().CloseKey(key);
  registry().CloseKey(kept);
}

TEST_F(RegistryStoreTest, NamesThatCannotBeStoredAreRefused) {
  MARVOX_SIMULATED_DEVICE_ONLY("what names the store takes is its own");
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
  MARVOX_SIMULATED_DEVICE_ONLY("a bad handle's outcome on the desktop is the system's");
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

TEST_F(RegistryStoreTest, SeveralThreadsLoseNoValue) {
  constexpr int kThreads = 6, kValues = 30;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kValues; ++n) {
        const auto name = text::FromAscii("t" + std::to_string(t) + "-" + std::to_string(n));
        EXPECT_EQ(Module().Call("CeSetRegValue", Fields({u"HKEY_CURRENT_USER", ScratchKey(), u"Shared", name, name})),
                  (Bytes{6, '0'}));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < kValues; ++n) {
      const auto name = text::FromAscii("t" + std::to_string(t) + "-" + std::to_string(n));
      EXPECT_EQ(StoredValue(kCurrentUser, ScratchKey() + u"\\Shared", name)->second, Concat(Utf16(name), {0, 0}));
    }
  }
}

// ---- The store kept open by a process

#if MARVOX_SIMULATED_DEVICE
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
#endif

constexpr std::u16string_view kLocalMachine16 = u"HKEY_LOCAL_MACHINE";

TEST_F(RegistryStoreTest, ADeviceMadeAgainAtTheSamePathHasAStoreOfItsOwn) {
  MARVOX_SIMULATED_DEVICE_ONLY("devices made and deleted are the simulated device's");
#if MARVOX_SIMULATED_DEVICE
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
#endif
}

// A process that walks many devices keeps a few stores open, not all.
TEST_F(RegistryStoreTest, StoresOfDevicesLeftBehindAreClosed) {
  MARVOX_SIMULATED_DEVICE_ONLY("devices made and deleted are the simulated device's");
#if MARVOX_SIMULATED_DEVICE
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
#endif
}

// Threads use connections of their own at once; those of threads that have
// ended are closed, but for a few kept for the next calls.
TEST_F(RegistryStoreTest, ConnectionsOfThreadsThatEndedAreClosed) {
  MARVOX_SIMULATED_DEVICE_ONLY("the store's files are the simulated device's");
#if MARVOX_SIMULATED_DEVICE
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
#endif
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
  MARVOX_SIMULATED_DEVICE_ONLY("the store shared by device processes is the simulated device's");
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
  MARVOX_SIMULATED_DEVICE_ONLY("the store shared by device processes is the simulated device's");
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
