// The bare store: a copy of the device's registry store, opened with the
// store's own settings (write-ahead log, full synchronisation), one upsert
// and one lookup prepared once.
#include <sqlite3.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bare_registry.h"
#include "marvox/sim/device.h"
#include "marvox/sim/registry.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"

namespace marvox::bench {
namespace {

void Check(int result, sqlite3* database, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(database));
  }
}

sqlite3_stmt* Prepare(sqlite3* database, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(database, sql, -1, &statement, nullptr), database, sql);
  return statement;
}

// A copy of the device's store, so that the table and its rows are the same.
void CopyStore(const std::filesystem::path& from, const std::filesystem::path& to, sqlite3* target) {
  sqlite3* source = nullptr;
  Check(sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr), source, "open the device store");
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  const int copied = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
  sqlite3_backup_finish(backup);
  sqlite3_close(source);
  if (copied != SQLITE_DONE) throw std::runtime_error("cannot copy the registry store into " + to.string());
}

}  // namespace

struct BareRegistryValue::Parts {
  std::filesystem::path file;
  sqlite3* database = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* lookup = nullptr;
  std::int64_t key = 0;
  std::string name, folded;
};

// The key is the one that holds the module's value: the benchmark's device
// has no other value of that name.
BareRegistryValue::BareRegistryValue(std::u16string_view, std::u16string_view valueName)
    : parts_(std::make_unique<Parts>()) {
  const auto folder = sim::CurrentDeviceFolder();
  parts_->file = folder / "bare-registry.sqlite";
  auto& db = parts_->database;
  Check(sqlite3_open_v2(parts_->file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db, "open");
  CopyStore(sim::RegistryStoreFile(folder), parts_->file, db);
  Check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON", nullptr,
                     nullptr, nullptr),
        db, "settings");
  parts_->name = text::ToUtf8(valueName).value();
  parts_->folded = text::ToUtf8(text::ToUpper(valueName)).value();
  sqlite3_stmt* find = Prepare(db, "SELECT key FROM registry_values WHERE folded = ?");
  sqlite3_bind_text(find, 1, parts_->folded.data(), static_cast<int>(parts_->folded.size()), SQLITE_STATIC);
  if (sqlite3_step(find) != SQLITE_ROW) throw std::runtime_error("the module's value is not in the store");
  parts_->key = sqlite3_column_int64(find, 0);
  sqlite3_finalize(find);
  parts_->upsert = Prepare(db,
                           "INSERT INTO registry_values(key, name, folded, type, data) VALUES(?, ?, ?, 1, ?) "
                           "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  parts_->lookup = Prepare(db, "SELECT type, data FROM registry_values WHERE key = ? AND folded = ?");
}

BareRegistryValue::~BareRegistryValue() {
  sqlite3_finalize(parts_->upsert);
  sqlite3_finalize(parts_->lookup);
  sqlite3_close(parts_->database);
}

void BareRegistryValue::Set(std::u16string_view text) {
  std::vector<std::uint8_t> data;
  text::AppendUtf16Le(data, text);
  data.insert(data.end(), {0, 0});
  auto* upsert = parts_->upsert;
  sqlite3_bind_int64(upsert, 1, parts_->key);
  sqlite3_bind_text(upsert, 2, parts_->name.data(), static_cast<int>(parts_->name.size()), SQLITE_STATIC);
  sqlite3_bind_text(upsert, 3, parts_->folded.data(), static_cast<int>(parts_->folded.size()), SQLITE_STATIC);
  sqlite3_bind_blob(upsert, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  const int result = sqlite3_step(upsert);
  sqlite3_reset(upsert);
  Check(result, parts_->database, "upsert");
}

void BareRegistryValue::Get() {
  auto* lookup = parts_->lookup;
  sqlite3_bind_int64(lookup, 1, parts_->key);
  sqlite3_bind_text(lookup, 2, parts_->folded.data(), static_cast<int>(parts_->folded.size()), SQLITE_STATIC);
  std::uint8_t buffer[256];
  const int result = sqlite3_step(lookup);
  if (result == SQLITE_ROW) {
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(lookup, 1));
    if (size <= sizeof buffer) std::memcpy(buffer, sqlite3_column_blob(lookup, 1), size);
  }
  sqlite3_reset(lookup);
  if (result != SQLITE_ROW) throw std::runtime_error("the value is gone from the bare store");
}

}  // namespace marvox::bench
