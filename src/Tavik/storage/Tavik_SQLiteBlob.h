#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_blob;

namespace Tavik {

class SQLiteCallLock;

// One incremental blob handle on a borrowed connection handle: the value of
// one blob column of one row, read or written in place at offsets. The value's
// size never changes through the handle. Owned by the one operation that uses
// it; the destructor closes it.
//
// Counts and offsets are 32-bit signed, so one value holds less than 2^31
// bytes. Failures raise SQLiteErrors::function (component "Tavik.SQLiteBlob")
// with the library's message.
//
// From its opening to its close it holds its connection's call lock (see
// SQLite), so that a fork waits for it; unless it is made ByCaller: a handle
// that outlives the call that opened it (a kept pass of reads, which another
// thread may close) holds none, and its user holds the call lock for each of
// its calls instead.
class SQLiteBlob {
public:
  enum class CallHold { FromOpenToClose, ByCaller };

  // busyTimeout: how long open waits, in milliseconds, while another
  // connection holds the lock it needs and the connection has no
  // transaction of its own (the library does not call the busy handler then).
  explicit SQLiteBlob(sqlite3 *db, int busyTimeout = 0, CallHold callHold = CallHold::FromOpenToClose)
      : _db(db), _busyTimeout(busyTimeout), _callHold(callHold) {}
  ~SQLiteBlob() { close(); }
  SQLiteBlob(const SQLiteBlob &) = delete;
  SQLiteBlob &operator=(const SQLiteBlob &) = delete;

  // The value of column in the row rowId of table in the database "main";
  // flags 0 opens for reading, 1 for reading and writing. A handle already
  // held is closed first.
  void open(const std::string &table, const std::string &column, int64_t rowId, int flags);
  // Moves an open handle to the row rowId of the same table and column, which
  // costs less than a new open; a failure closes the handle and raises as open.
  void reopen(int64_t rowId);
  bool isOpen() const { return _blob != nullptr; }
  // The row that open or reopen reached.
  int64_t rowId() const { return _rowId; }
  // A count of 0 does nothing and touches no handle.
  void read(void *buffer, int count, int offset) const;
  // As read, but false, nothing read, when the library has expired the
  // handle: its row was changed or deleted, or the transaction that it read
  // in was rolled back, since it was opened.
  bool readUnlessExpired(void *buffer, int count, int offset) const;
  void write(const void *data, int count, int offset);
  int size() const;
  // Never raises.
  void close();

  std::string errorMessage() const;

private:
  sqlite3 *_db;
  int _busyTimeout;
  const CallHold _callHold;
  sqlite3_blob *_blob = nullptr;
  int64_t _rowId = 0;
  std::shared_ptr<SQLiteCallLock> _held;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
