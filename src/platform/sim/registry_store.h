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
#include "sqlite_statement.h"

// The simulated device's registry store: one SQLite database in the device
// folder, shared by every process of the device. Every change is one
// transaction, so a crash leaves each change whole or absent. A process
// keeps the store open, with a connection for each thread that uses it at
// the same time.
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

// The identity of a file: the same for every path that names it, different
// for a file made anew at the same path.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const char* file);

class RegistryStore {
public:
  // Opens the store in file, creating it when missing; nothing on failure,
  // with the reason in status.
  static std::shared_ptr<RegistryStore> Open(const std::filesystem::path& file, platform::RegistryStatus& status);
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The store file that this store has open.
  const FileIdentity& identity() const { return identity_; }

  platform::RegistryStatus FindKey(StoredKeyId from, const std::vector<StoredName>& path, StoredKeyId& found);
  // Changes the store only when a key of the path is missing.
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
  class Lease;
  RegistryStore(std::filesystem::path file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {}
  // A connection of this store for the calling thread alone, given back
  // when the lease ends; nothing when none can be opened.
  Lease Borrow(platform::RegistryStatus& status);
  void GiveBack(std::unique_ptr<Connection> connection);

  const std::filesystem::path file_;
  const FileIdentity identity_;
  std::mutex lock_;  // guards idle_
  // Connections that no thread uses now; a few are kept for the next calls.
  std::vector<std::unique_ptr<Connection>> idle_;
};

// The store in file, opened on its first use and kept for the next calls of
// this process; a file made anew at the same path (a device deleted and
// made again) is a store of its own. Only the stores used last stay open:
// one that is left behind closes once no key of it is open any more.
platform::RegistryStatus KeptStore(const std::filesystem::path& file, std::shared_ptr<RegistryStore>& store);
// The store in file when this process keeps it open already, which one stat
// of the file tells; nothing otherwise.
std::shared_ptr<RegistryStore> KeptStoreIfOpen(const char* file);

// Copies the registry store of the device in folder into target (see
// RegistryStore::CopyTo); false when either cannot be opened or written.
bool CopyDeviceRegistry(const std::filesystem::path& folder, const std::filesystem::path& target);

}  // namespace marvox::sim
