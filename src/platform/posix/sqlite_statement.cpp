#include "sqlite_statement.h"

namespace marvox::sim {

void KeepLogFiles(sqlite3* database) {
  int persist = 1;
  sqlite3_file_control(database, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

platform::RegistryStatus StatusOf(int sqliteResult) {
  switch (sqliteResult) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return platform::kRegistrySuccess;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return platform::kRegistryKeyDeleted;
    default:
      break;
  }
  switch (sqliteResult & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return platform::kRegistryBusy;
    default:
      return platform::kRegistryIoFailed;
  }
}

Statement::Statement(sqlite3* database, const char* sql) {
  failure_ = sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int parameter, std::int64_t number) {
  if (failure_ == SQLITE_OK) failure_ = sqlite3_bind_int64(statement_, parameter, number);
  return *this;
}

Statement& Statement::Bind(int parameter, const std::string& text) {
  if (failure_ == SQLITE_OK) {
    failure_ = sqlite3_bind_text(statement_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

// A null pointer would bind NULL; an empty value is an empty blob.
Statement& Statement::Bind(int parameter, std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kNothing = 0;
  if (failure_ == SQLITE_OK) {
    failure_ = sqlite3_bind_blob(statement_, parameter, bytes.empty() ? &kNothing : bytes.data(),
                                 static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

int Statement::Step() { return failure_ == SQLITE_OK ? sqlite3_step(statement_) : failure_; }

int Statement::Run() {
  int result = Step();
  while (result == SQLITE_ROW) result = Step();
  return result;
}

std::int64_t Statement::Number(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

std::vector<std::uint8_t> Statement::Bytes(int column) const {
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  return bytes ? std::vector<std::uint8_t>(bytes, bytes + sqlite3_column_bytes(statement_, column))
               : std::vector<std::uint8_t>();
}

Transaction::Transaction(sqlite3* database, bool writes)
    : database_(database), begun_(sqlite3_exec(database, writes ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr)),
      open_(begun_ == SQLITE_OK) {}

Transaction::~Transaction() {
  if (open_) sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int Transaction::Commit() {
  const int result = sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
  if (result == SQLITE_OK) open_ = false;
  return result;
}

}  // namespace marvox::sim
