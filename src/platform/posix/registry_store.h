#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marvox/platform/registry.h"

struct sqlite3;

// The simulated device's registry store: one SQLite database in the device
// folder, shared by every process of the device. Every change is one
// transaction, so a crash leaves each change whole or absent.
namespace marvox::sim {

using StoredKeyId = std::int64_t;

// A key or value name as stored: as given, and folded for comparison.
struct StoredName {
  std::string text;
  std::string folded;
};

// Nothing for a name with a zero unit or an unpaired surrogate.
std::optional<StoredName> StoreName(std::u16string_view name);

// A key path's names, "\" separated. Empty names are skipped: a leading,
// trailing or repeated "\" changes nothing, and a path without names is the
// key it starts from. Nothing when a name cannot be stored.
std::optional<std::vector<StoredName>> StoreKeyPath(std::u16string_view path);

// The stored key of a predefined key handle, or nothing.
std::optional<StoredKeyId> PredefinedKeyId(platform::RegistryKey handle);

class RegistryStore {
public:
  // Opens the store in file, creating it when missing; nothing on failure,
  // with the reason in status.
  static std::shared_ptr<RegistryStore> Open(const std::filesystem::path& file, platform::RegistryStatus& status);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  platform::RegistryStatus FindKey(StoredKeyId from, const std::vector<StoredName>& path, StoredKeyId& found);
  platform::RegistryStatus CreateKey(StoredKeyId from, const std::vector<StoredName>& path, StoredKeyId& found);
  platform::RegistryStatus ReadValue(StoredKeyId key, const StoredName& name, std::uint32_t& type,
                                     std::vector<std::uint8_t>& data);
  // A value that exists keeps the name it was created with.
  platform::RegistryStatus WriteValue(StoredKeyId key, const StoredName& name, std::uint32_t type,
                                      std::span<const std::uint8_t> data);
  platform::RegistryStatus DeleteTree(StoredKeyId key, const std::vector<StoredName>& path);

  // Writes a consistent copy of the whole store into target, as a database
  // file of its own; target is replaced only by a complete copy.
  bool CopyTo(const std::filesystem::path& target);

private:
  explicit RegistryStore(sqlite3* database) : database_(database) {}
  platform::RegistryStatus Prepare();
  platform::RegistryStatus Resolve(StoredKeyId from, const std::vector<StoredName>& path, StoredKeyId& found);

  std::mutex lock_;  // one transaction at a time on this connection
  sqlite3* database_;
};

// Copies the registry store of the device in folder into target (see
// RegistryStore::CopyTo); false when either cannot be opened or written.
bool CopyDeviceRegistry(const std::filesystem::path& folder, const std::filesystem::path& target);

}  // namespace marvox::sim
