#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "forwarding.h"
#include "call/call_body.h"
#include "marvox/text/utf16.h"
#include "call_body.h"
#include "module_calls.h"
#include "test_device.h"

// What the registry tests share: a key of each test's own, removed
// afterwards (on Windows the registry is the machine's), and a journal of
// the registry operations a call makes.
namespace marvox::registry {

using testing::Bytes;
using testing::Fields;
using testing::Module;

inline constexpr platform::RegistryKey kClassesRoot = 0x80000000;
inline constexpr platform::RegistryKey kCurrentUser = 0x80000001;
inline constexpr platform::RegistryKey kLocalMachine = 0x80000002;
inline constexpr platform::RegistryKey kUsers = 0x80000003;

inline std::string Utf8(std::u16string_view text) { return text::ToUtf8(text).value_or("?"); }

inline std::string Hex(std::uint64_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(number));
  return text;
}

// A value's data as text, up to its first zero unit.
inline std::u16string TextOf(const Bytes& data) {
  return std::u16string(text::UpToFirstZero(text::FromUtf16Le(data, text::OddLastByte::Dropped)));
}

// "key path|value name" and the value's text.
using NamedTexts = std::vector<std::pair<std::u16string, std::u16string>>;

using testing::DeviceRegistryStore;

// The values of the keys at and below a key path in a registry store file
// of the simulated device (its own, or a copy it saved).
inline NamedTexts StoredTexts(const std::filesystem::path& store, std::u16string_view under) {
  NamedTexts found;
  for (const auto& [name, data] : testing::StoredRegistryValues(store, under)) found.emplace_back(name, TextOf(data));
  return found;
}

class RegistryTest : public testing::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    scratchKey_ = u"Software\\MarvoxRemoteTests\\" +
                  text::FromAscii(std::string(test->name()) + "-" +
                                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  }
  void TearDown() override {
    for (const auto& root : platform::kPredefinedKeys) platform().registry.DeleteTree(root.handle, scratchKey_);
    DeviceTest::TearDown();
  }

  // A key path of this test's own, the same below every root.
  const std::u16string& ScratchKey() const { return scratchKey_; }

  // A value as the registry holds it; nothing when it cannot be read.
  std::optional<std::pair<std::uint32_t, Bytes>> StoredValue(platform::RegistryKey root, std::u16string_view path,
                                                             std::u16string_view name) const {
    auto& registry = platform().registry;
    platform::RegistryKey key = 0;
    if (registry.OpenKey(root, path, platform::kKeyQueryValue, key) != 0) return std::nullopt;
    std::uint32_t type = 0, size = 4096;
    Bytes data(size);
    const auto status = registry.QueryValue(key, name, type, data.data(), size);
    registry.CloseKey(key);
    if (status != 0) return std::nullopt;
    data.resize(size);
    return std::pair{type, data};
  }

  // Stores a value of any type through the platform, creating the key.
  void StoreValue(platform::RegistryKey root, std::u16string_view path, std::u16string_view name, std::uint32_t type,
                  const Bytes& data) const {
    auto& registry = platform().registry;
    platform::RegistryKey key = 0;
    ASSERT_EQ(registry.CreateKey(root, path, platform::kKeyAllAccess, key), 0);
    EXPECT_EQ(registry.SetValue(key, name, type, data), 0);
    registry.CloseKey(key);
  }

private:
  std::u16string scratchKey_;
};

// The platform registry itself, below the scratch key of HKEY_CURRENT_USER.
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
    return registry().SetValue(key, name, platform::kRegistryString, testing::Concat(testing::Utf16(text), {0, 0}));
  }
};

// Writes down every registry operation, with the key it opened or created
// called "key"; the operation named in failing fails without reaching the
// registry, as a registry fault would.
class JournalRegistry final : public testing::ForwardingRegistry {
public:
  using ForwardingRegistry::ForwardingRegistry;
  std::vector<std::string> journal;
  std::string failing;

  platform::RegistryStatus OpenKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                   platform::RegistryKey& opened) override {
    return Reach("open", parent, path, access, opened);
  }
  platform::RegistryStatus CreateKey(platform::RegistryKey parent, std::u16string_view path, std::uint32_t access,
                                     platform::RegistryKey& opened) override {
    return Reach("create", parent, path, access, opened);
  }
  platform::RegistryStatus QueryValue(platform::RegistryKey key, std::u16string_view name, std::uint32_t& type,
                                      std::uint8_t* data, std::uint32_t& size) override {
    journal.push_back("query " + KeyName(key) + " " + Utf8(name) + " size " + std::to_string(size));
    if (failing == "query") return platform::kRegistryIoFailed;
    return ForwardingRegistry::QueryValue(key, name, type, data, size);
  }
  platform::RegistryStatus SetValue(platform::RegistryKey key, std::optional<std::u16string_view> name,
                                    std::uint32_t type, std::span<const std::uint8_t> data) override {
    journal.push_back("set " + KeyName(key) + " " + (name ? Utf8(*name) : "(no name)") + " type " +
                      std::to_string(type) + " size " + std::to_string(data.size()));
    if (failing == "set") return platform::kRegistryIoFailed;
    return ForwardingRegistry::SetValue(key, name, type, data);
  }
  platform::RegistryStatus CloseKey(platform::RegistryKey key) override {
    journal.push_back("close " + KeyName(key));
    return ForwardingRegistry::CloseKey(key);
  }

private:
  platform::RegistryStatus Reach(const std::string& operation, platform::RegistryKey parent, std::u16string_view path,
                                 std::uint32_t access, platform::RegistryKey& opened) {
    journal.push_back(operation + " " + Hex(parent) + " " + Utf8(path) + " access " + Hex(access));
    if (failing == operation) return platform::kRegistryIoFailed;
    const auto status = operation == "open" ? ForwardingRegistry::OpenKey(parent, path, access, opened)
                                            : ForwardingRegistry::CreateKey(parent, path, access, opened);
    if (status == 0) key_ = opened;
    return status;
  }
  std::string KeyName(platform::RegistryKey key) const { return key == key_ ? "key" : Hex(key); }
  platform::RegistryKey key_ = 0;
};

}  // namespace marvox::registry
