#include "sqlite_statement.h"

#include <algorithm>

#include "marvox/host_platform/owner_only_files.h"

namespace marvox::sim {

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

Statement::Statement(sqlite3_stmt* kept, int prepared) : statement_(kept), kept_(true), failure_(prepared) {}

Statement::~Statement() {
  if (!kept_) {
    sqlite3_finalize(statement_);
  } else if (statement_) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
}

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

// No mutex of SQLite's own: a connection is used by one thread at a time.
std::unique_ptr<Connection> Connection::Open(const std::filesystem::path& file, Access access, int& result) {
  const int flags = SQLITE_OPEN_NOMUTEX | (access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // SQLite would make the store as the umask lets it; made owner-only here
  // instead, it also gets its log and index beside it so, which SQLite makes
  // with the store's own mode.
  if (access == Access::ReadWrite) platform::CreateOwnerOnlyFile(file);
  sqlite3* database = nullptr;
  result = sqlite3_open_v2(file.c_str(), &database, flags, nullptr);
  std::unique_ptr<Connection> connection(new Connection(database));
  if (result != SQLITE_OK) return nullptr;
  sqlite3_extended_result_codes(database, 1);
  sqlite3_busy_timeout(database, kBusyTimeoutMilliseconds);
  int persist = 1;
  sqlite3_file_control(database, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  return connection;
}

Connection::~Connection() {
  for (const auto& [sql, statement] : kept_) sqlite3_finalize(statement);
  sqlite3_close_v2(database_);
}

Statement Connection::Reuse(const char* sql) {
  const auto kept = std::find_if(kept_.begin(), kept_.end(), [sql](const auto& entry) { return entry.first == sql; });
  if (kept != kept_.end()) return Statement(kept->second, SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite3_prepare_v3(database_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (prepared == SQLITE_OK) kept_.emplace_back(sql, statement);
  return Statement(statement, prepared);
}

int Connection::Execute(const char* sql) { return sqlite3_exec(database_, sql, nullptr, nullptr, nullptr); }

namespace {

constexpr char kBegin[] = "BEGIN";
constexpr char kBeginImmediate[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";

// SQLITE_OK for a statement that ran to its end, else the error.
int RunToEnd(Statement statement) {
  const int result = statement.Run();
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

}  // namespace

Transaction::Transaction(Connection& connection, bool writes)
    : connection_(connection), begun_(RunToEnd(connection.Reuse(writes ? kBeginImmediate : kBegin))),
      open_(begun_ == SQLITE_OK) {}

Transaction::~Transaction() {
  if (open_) RunToEnd(connection_.Reuse(kRollback));
}

int Transaction::Commit() {
  const int result = RunToEnd(connection_.Reuse(kCommit));
  if (result == SQLITE_OK) open_ = false;
  return result;
}

}  // namespace marvox::sim
