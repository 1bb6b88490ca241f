#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Tavik {

class SQLite;
class SQLiteCallLock;

class BlobId;
class BlobLayout;
class CommitId;
enum class CommitType : int32_t;
class UUId;

// One prepared statement on a borrowed connection handle, owned by the one
// operation that uses it; the destructor finalises it.
//
// Identifiers are bound and read as text (a UUId as its 36-character text, a
// BlobId or CommitId as 40 lowercase hexadecimal digits, a BlobLayout as its
// text), a CommitType as a 32-bit integer. Payloads are never bound: bind a
// zero-filled blob of the final size and write it through an SQLiteBlob.
//
// From its preparation to its end, it holds its connection's call lock (see
// SQLite), so that a fork waits for it.
//
// Parameter indexes start at 1, column indexes at 0. Failures raise
// SQLiteErrors (component "Tavik.SQLiteStatement") with the library's message.
class SQLiteStatement {
public:
  explicit SQLiteStatement(sqlite3 *db) : _db(db) {}
  ~SQLiteStatement() { finalize(); }
  SQLiteStatement(const SQLiteStatement &) = delete;
  SQLiteStatement &operator=(const SQLiteStatement &) = delete;

  // Compiles the first statement of sql, releasing any statement held before.
  void prepare(const std::string &sql);
  // The same, taking the statement from the connection's cache and handing it
  // back there instead of finalising it; sqlite must own this handle's
  // connection and outlive this statement.
  void prepareCached(SQLite &sqlite, const std::string &sql);
  // True when a row is ready, false once the statement has run to its end.
  bool step();
  // Ready to run again; the bound values stay. Never raises.
  void reset();
  // Never raises.
  void finalize();

  void bindInt32(int index, int value);
  void bindInt64(int index, int64_t value);
  void bindDouble(int index, double value);
  // The text up to its first NUL byte; the library keeps its own copy.
  void bindText(int index, const std::string &value);
  // A size above the library's length limit is refused by the library.
  void bindZeroBlob(int index, uint64_t size);
  void bindCommitId(int index, const CommitId &value);
  void bindUUId(int index, const UUId &value);
  void bindBlobId(int index, const BlobId &value);
  void bindBlobLayout(int index, const BlobLayout &value);
  void bindCommitType(int index, CommitType value);

  int columnInt32(int index) const;
  CommitType columnCommitType(int index) const;
  int64_t columnInt64(int index) const;
  double columnDouble(int index) const;
  // The text up to its first NUL byte; empty for NULL.
  std::string columnText(int index) const;
  // The same text without a copy, valid until the next step, reset or read of that column.
  std::string_view columnTextView(int index) const;
  // The column read as text and parsed; a malformed text raises the parse
  // error of the id or layout.
  BlobId columnBlobId(int index) const;
  CommitId columnCommitId(int index) const;
  UUId columnUUId(int index) const;
  BlobLayout columnBlobLayout(int index) const;

  std::string errorMessage() const;

private:
  void check(int rc, const std::string &name) const;
  void hold();

  sqlite3 *_db;
  sqlite3_stmt *_statement = nullptr;
  // Set while the statement comes from that connection's cache.
  SQLite *_cache = nullptr;
  std::string _cachedSql;
  std::shared_ptr<SQLiteCallLock> _held;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
