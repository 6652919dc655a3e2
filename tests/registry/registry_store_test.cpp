#include <thread>

#include "registry_fixture.h"

// The platform registry itself, where the simulated device's store and the
// Windows registry agree; the store's own rules are in tests/sim.
namespace marvox::registry {
namespace {

using testing::Concat;
using testing::Utf16;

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

}  // namespace
}  // namespace marvox::registry
