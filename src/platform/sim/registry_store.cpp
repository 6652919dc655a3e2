#include "registry_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "marvox/host_platform/owner_only_files.h"
#include "marvox/sim/registry.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"

namespace marvox::sim {
namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;

// Connections kept open for the next calls once the threads that used them
// are done; a burst of threads opens more, which are closed after it.
constexpr std::size_t kIdleConnections = 4;

// Roots are stored as keys 1 to 4, in the order of the predefined keys.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS registry_keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS registry_values(
  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
)";

// The statements of every call, kept prepared by each connection.
constexpr char kKeyExists[] = "SELECT 1 FROM registry_keys WHERE id = ?";
constexpr char kFindSubkey[] = "SELECT id FROM registry_keys WHERE parent = ? AND folded = ?";
constexpr char kInsertKey[] = "INSERT INTO registry_keys(parent, name, folded) VALUES(?, ?, ?)";
constexpr char kReadValue[] = "SELECT type, data FROM registry_values WHERE key = ? AND folded = ?";
constexpr char kWriteValue[] =
    "INSERT INTO registry_values(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";

// Switching a new store to write-ahead logging takes the file for itself
// without waiting in the busy handler, so another process that opens the
// store at that moment makes it fail: wait here instead.
int UseWriteAheadLog(Connection& connection) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMilliseconds);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const int result = connection.Execute("PRAGMA journal_mode = WAL");
    if ((result & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

int SchemaVersion(Connection& connection, int& version) {
  Statement query(connection.database(), "PRAGMA user_version");
  const int result = query.Step();
  if (result == SQLITE_ROW) version = static_cast<int>(query.Number(0));
  return result == SQLITE_ROW ? SQLITE_OK : result;
}

int CreateSchema(Connection& connection) {
  Transaction transaction(connection, true);
  int version = 0;
  int result = transaction.begun();
  if (result == SQLITE_OK) result = SchemaVersion(connection, version);
  if (result != SQLITE_OK || version == kSchemaVersion) return result;  // made meanwhile by another process
  result = connection.Execute(kSchema);
  for (std::size_t root = 0; result == SQLITE_OK && root < platform::kPredefinedKeys.size(); ++root) {
    const auto name = StoreName(platform::kPredefinedKeys[root].name);
    result = Statement(connection.database(),
                       "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded) VALUES(?, NULL, ?, ?)")
                 .Bind(1, static_cast<std::int64_t>(root + 1))
                 .Bind(2, name->text)
                 .Bind(3, name->folded)
                 .Run();
    if (result == SQLITE_DONE) result = SQLITE_OK;
  }
  if (result == SQLITE_OK) result = connection.Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  return result == SQLITE_OK ? transaction.Commit() : result;
}

// A connection with the store's settings, and the store made when the file
// has none yet. Write-ahead logging lets readers go on while one process
// writes, and with full synchronisation a change that was reported done
// survives a crash.
std::unique_ptr<Connection> OpenConnection(const fs::path& file, platform::RegistryStatus& status) {
  int result = SQLITE_OK;
  auto connection = Connection::Open(file, Connection::Access::ReadWrite, result);
  if (connection) result = UseWriteAheadLog(*connection);
  if (result == SQLITE_OK) result = connection->Execute("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
  int version = 0;
  if (result == SQLITE_OK) result = SchemaVersion(*connection, version);
  if (result == SQLITE_OK && version != kSchemaVersion) result = CreateSchema(*connection);
  status = StatusOf(result);
  if (status != platform::kRegistrySuccess) connection.reset();
  return connection;
}

// The roots are made with the store and never deleted.
bool IsRoot(StoredKeyId key) { return key >= 1 && key <= static_cast<StoredKeyId>(platform::kPredefinedKeys.size()); }

int KeyExists(Connection& connection, StoredKeyId key, bool& exists) {
  if (IsRoot(key)) {
    exists = true;
    return SQLITE_OK;
  }
  auto query = connection.Reuse(kKeyExists);
  const int result = query.Bind(1, key).Step();
  exists = result == SQLITE_ROW;
  return result == SQLITE_ROW || result == SQLITE_DONE ? SQLITE_OK : result;
}

// The subkey of parent called name: SQLITE_ROW with its id, SQLITE_DONE
// when there is none, or the error.
int FindSubkey(Connection& connection, StoredKeyId parent, const StoredName& name, StoredKeyId& found) {
  auto query = connection.Reuse(kFindSubkey);
  const int result = query.Bind(1, parent).Bind(2, name.folded).Step();
  if (result == SQLITE_ROW) found = query.Number(0);
  return result;
}

platform::RegistryStatus Resolve(Connection& connection, StoredKeyId from, const std::vector<StoredName>& path,
                                 StoredKeyId& found) {
  bool exists = false;
  if (const int result = KeyExists(connection, from, exists); result != SQLITE_OK) return StatusOf(result);
  if (!exists) return platform::kRegistryKeyDeleted;
  StoredKeyId key = from;
  for (const auto& name : path) {
    const int result = FindSubkey(connection, key, name, key);
    if (result == SQLITE_DONE) return platform::kRegistryNotFound;
    if (result != SQLITE_ROW) return StatusOf(result);
  }
  found = key;
  return platform::kRegistrySuccess;
}

// Resolve in a transaction of its own that only reads.
platform::RegistryStatus ResolveInARead(Connection& connection, StoredKeyId from, const std::vector<StoredName>& path,
                                        StoredKeyId& found) {
  Transaction reading(connection, false);
  if (reading.begun() != SQLITE_OK) return StatusOf(reading.begun());
  return Resolve(connection, from, path, found);
}

// Copies go to a file beside the target first: a reader of the target
// never sees a copy being written, and a failed copy leaves it as it was.
fs::path StagingFile(const fs::path& target) {
  static std::atomic<unsigned> counter = 0;
  return target.parent_path() / (".registry-copy." + std::to_string(getpid()) + "." + std::to_string(counter++));
}

}  // namespace

std::optional<StoredName> StoreName(std::u16string_view name) {
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  auto text = text::ToUtf8(name);
  auto folded = text::ToUtf8(text::ToUpper(name));
  if (!text || !folded) return std::nullopt;
  return StoredName{std::move(*text), std::move(*folded)};
}

std::optional<std::vector<StoredName>> StoreKeyPath(std::u16string_view path) {
  std::vector<StoredName> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find(u'\\', start), path.size());
    if (end > start) {
      auto name = StoreName(path.substr(start, end - start));
      if (!name) return std::nullopt;
      names.push_back(std::move(*name));
    }
    start = end + 1;
  }
  return names;
}

std::optional<StoredKeyId> PredefinedKeyId(platform::RegistryKey handle) {
  for (std::size_t root = 0; root < platform::kPredefinedKeys.size(); ++root) {
    if (platform::kPredefinedKeys[root].handle == handle) return static_cast<StoredKeyId>(root + 1);
  }
  return std::nullopt;
}

std::optional<FileIdentity> IdentityOf(const char* file) {
  struct stat status {};
  if (stat(file, &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

class RegistryStore::Lease {
public:
  Lease(RegistryStore& store, std::unique_ptr<Connection> connection)
      : store_(store), connection_(std::move(connection)) {}
  ~Lease() {
    if (connection_) store_.GiveBack(std::move(connection_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  explicit operator bool() const { return connection_ != nullptr; }
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

private:
  RegistryStore& store_;
  std::unique_ptr<Connection> connection_;
};

std::shared_ptr<RegistryStore> RegistryStore::Open(const fs::path& file, platform::RegistryStatus& status) {
  auto connection = OpenConnection(file, status);
  if (!connection) return nullptr;
  const auto identity = IdentityOf(file.c_str());
  if (!identity) {
    status = platform::kRegistryIoFailed;
    return nullptr;
  }
  std::shared_ptr<RegistryStore> store(new RegistryStore(file, *identity));
  store->idle_.push_back(std::move(connection));
  return store;
}

RegistryStore::Lease RegistryStore::Borrow(platform::RegistryStatus& status) {
  std::unique_lock held(lock_);
  status = platform::kRegistrySuccess;
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(connection));
  }
  held.unlock();
  return Lease(*this, OpenConnection(file_, status));
}

void RegistryStore::GiveBack(std::unique_ptr<Connection> connection) {
  std::unique_lock held(lock_);
  if (idle_.size() < kIdleConnections) {
    idle_.push_back(std::move(connection));
    return;
  }
  held.unlock();  // closed without holding up the others
}

platform::RegistryStatus RegistryStore::FindKey(StoredKeyId from, const std::vector<StoredName>& path,
                                                StoredKeyId& found) {
  platform::RegistryStatus status = platform::kRegistrySuccess;
  const auto connection = Borrow(status);
  if (!connection) return status;
  return ResolveInARead(*connection, from, path, found);
}

platform::RegistryStatus RegistryStore::CreateKey(StoredKeyId from, const std::vector<StoredName>& path,
                                                  StoredKeyId& found) {
  platform::RegistryStatus status = platform::kRegistrySuccess;
  const auto connection = Borrow(status);
  if (!connection) return status;
  status = ResolveInARead(*connection, from, path, found);
  if (status != platform::kRegistryNotFound) return status;
  // Missing keys are made in one change, after looking again: another
  // process may have made them meanwhile.
  Transaction transaction(*connection, true);
  if (transaction.begun() != SQLITE_OK) return StatusOf(transaction.begun());
  bool exists = false;
  if (const int result = KeyExists(*connection, from, exists); result != SQLITE_OK) return StatusOf(result);
  if (!exists) return platform::kRegistryKeyDeleted;
  StoredKeyId key = from;
  for (const auto& name : path) {
    int result = FindSubkey(*connection, key, name, key);
    if (result == SQLITE_DONE) {
      result = connection->Reuse(kInsertKey).Bind(1, key).Bind(2, name.text).Bind(3, name.folded).Run();
      key = sqlite3_last_insert_rowid(connection->database());
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE) return StatusOf(result);
  }
  if (const int result = transaction.Commit(); result != SQLITE_OK) return StatusOf(result);
  found = key;
  return platform::kRegistrySuccess;
}

platform::RegistryStatus RegistryStore::ReadValue(StoredKeyId key, const StoredName& name, std::uint32_t& type,
                                                  std::vector<std::uint8_t>& data) {
  platform::RegistryStatus status = platform::kRegistrySuccess;
  const auto connection = Borrow(status);
  if (!connection) return status;
  auto query = connection->Reuse(kReadValue);
  const int result = query.Bind(1, key).Bind(2, name.folded).Step();
  if (result == SQLITE_DONE) return platform::kRegistryNotFound;
  if (result != SQLITE_ROW) return StatusOf(result);
  type = static_cast<std::uint32_t>(query.Number(0));
  data = query.Bytes(1);
  return platform::kRegistrySuccess;
}

platform::RegistryStatus RegistryStore::WriteValue(StoredKeyId key, const StoredName& name, std::uint32_t type,
                                                   std::span<const std::uint8_t> data) {
  platform::RegistryStatus status = platform::kRegistrySuccess;
  const auto connection = Borrow(status);
  if (!connection) return status;
  return StatusOf(connection->Reuse(kWriteValue)
                      .Bind(1, key)
                      .Bind(2, name.text)
                      .Bind(3, name.folded)
                      .Bind(4, static_cast<std::int64_t>(type))
                      .Bind(5, data)
                      .Run());
}

platform::RegistryStatus RegistryStore::DeleteTree(StoredKeyId key, const std::vector<StoredName>& path) {
  platform::RegistryStatus status = platform::kRegistrySuccess;
  const auto connection = Borrow(status);
  if (!connection) return status;
  Transaction transaction(*connection, true);
  if (transaction.begun() != SQLITE_OK) return StatusOf(transaction.begun());
  StoredKeyId target = 0;
  if (status = Resolve(*connection, key, path, target); status != platform::kRegistrySuccess) return status;
  auto* database = connection->database();
  int result = SQLITE_DONE;
  if (path.empty()) {
    result = Statement(database, "DELETE FROM registry_keys WHERE parent = ?").Bind(1, target).Run();
    if (result == SQLITE_DONE) result = Statement(database, "DELETE FROM registry_values WHERE key = ?").Bind(1, target).Run();
  } else {
    result = Statement(database, "DELETE FROM registry_keys WHERE id = ?").Bind(1, target).Run();
  }
  if (result != SQLITE_DONE) return StatusOf(result);
  return StatusOf(transaction.Commit());
}

bool RegistryStore::CopyTo(const fs::path& target) {
  platform::RegistryStatus status = platform::kRegistrySuccess;
  const auto connection = Borrow(status);
  if (!connection) return false;
  const fs::path staged = StagingFile(target);
  sqlite3* copy = nullptr;
  bool copied = !platform::CreateOwnerOnlyFile(staged) && sqlite3_open_v2(staged.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (copied) {
    // One step: the whole store is read in one read transaction.
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", connection->database(), "main");
    copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    // A file of its own, without the store's write-ahead log beside it.
    copied = copied && sqlite3_exec(copy, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  copied = sqlite3_close(copy) == SQLITE_OK && copied;
  std::error_code error;
  if (copied) fs::rename(staged, target, error);
  copied = copied && !error;
  if (!copied) fs::remove(staged, error);
  return copied;
}

bool CopyDeviceRegistry(const std::filesystem::path& folder, const std::filesystem::path& target) {
  std::shared_ptr<RegistryStore> store;
  return KeptStore(RegistryStoreFile(folder), store) == platform::kRegistrySuccess && store->CopyTo(target);
}

}  // namespace marvox::sim
