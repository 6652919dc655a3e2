#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "marvox/platform/registry.h"

// The few SQLite calls the registry store makes, with their resources tied
// to scopes.
namespace marvox::sim {

// How long a connection waits for another process's transaction: long
// enough for any, since a registry operation is a handful of rows.
inline constexpr int kBusyTimeoutMilliseconds = 10000;

// Leaves the write-ahead log and its index in place when the last
// connection closes: a reader needs both, and on a full volume it could not
// make them again.
void KeepLogFiles(sqlite3* database);

// A registry status for an SQLite result code.
platform::RegistryStatus StatusOf(int sqliteResult);

class Statement {
public:
  Statement(sqlite3* database, const char* sql);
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
  int failure_ = SQLITE_OK;
};

// BEGIN (IMMEDIATE for a writer, which takes the write lock up front and so
// waits for other writers in the busy handler instead of failing later),
// rolled back unless committed.
class Transaction {
public:
  Transaction(sqlite3* database, bool writes);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  int begun() const { return begun_; }
  int Commit();

private:
  sqlite3* database_;
  int begun_;
  bool open_;
};

}  // namespace marvox::sim
