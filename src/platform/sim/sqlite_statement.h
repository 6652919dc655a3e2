#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "marvox/platform/registry.h"

// The few SQLite calls the registry store makes, with their resources tied
// to scopes.
namespace marvox::sim {

// How long a connection waits for another process's transaction: long
// enough for any, since a registry operation is a handful of rows.
inline constexpr int kBusyTimeoutMilliseconds = 10000;

// A registry status for an SQLite result code.
platform::RegistryStatus StatusOf(int sqliteResult);

class Statement {
public:
  // Prepared for this one use.
  Statement(sqlite3* database, const char* sql);
  // One use of a statement that a connection keeps prepared (prepared: the
  // result of preparing it): reset, its parameters cleared, when it ends.
  Statement(sqlite3_stmt* kept, int prepared);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, columns from 0.
  Statement& Bind(int parameter, std::int64_t number);
  Statement& Bind(int parameter, const std::string& text);
  Statement& Bind(int parameter, std::span<const std::uint8_t> bytes);
  // SQLITE_ROW, SQLITE_DONE or the error, which also a failed preparation
  // or binding gives.
  int Step();
  // Steps through the rows to the end; SQLITE_DONE or the error.
  int Run();
  std::int64_t Number(int column) const;
  std::string Text(int column) const;
  std::vector<std::uint8_t> Bytes(int column) const;

private:
  sqlite3_stmt* statement_ = nullptr;
  bool kept_ = false;
  int failure_ = SQLITE_OK;
};

// One connection to a store file, used by one thread at a time, with the
// statements it runs again and again prepared once. Its write-ahead log and
// the log's index stay in place when the last connection to the file
// closes: a reader needs both, and on a full volume could not make them
// again.
class Connection {
public:
  enum class Access { ReadWrite, ReadOnly };
  // Nothing on failure, with the SQLite result in result.
  static std::unique_ptr<Connection> Open(const std::filesystem::path& file, Access access, int& result);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* database() const { return database_; }
  // A statement of sql, which must outlive the connection (a literal): it
  // is prepared on its first use and kept.
  Statement Reuse(const char* sql);
  int Execute(const char* sql);

private:
  explicit Connection(sqlite3* database) : database_(database) {}
  sqlite3* database_;
  std::vector<std::pair<const char*, sqlite3_stmt*>> kept_;
};

// BEGIN (IMMEDIATE for a writer, which takes the write lock up front and so
// waits for other writers in the busy handler instead of failing later),
// rolled back unless committed.
class Transaction {
public:
  Transaction(Connection& connection, bool writes);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  int begun() const { return begun_; }
  int Commit();

private:
  Connection& connection_;
  int begun_;
  bool open_;
};

}  // namespace marvox::sim
