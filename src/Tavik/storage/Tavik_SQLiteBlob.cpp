/*
 * Opens one incremental blob handle, moves it between rows, copies bytes through it and closes it,
 * turning library failures into SQLiteErrors. When the handle is to hold the connection's call
 * lock, open enters the lock before it touches the library, and close leaves it last. A failed
 * open or reopen passes through close before it throws, so neither a handle nor a hold on the lock
 * stays behind.
 */
#include "Tavik_SQLiteBlob.h"

#include "Tavik_SQLiteCallLock.h"
#include "Tavik_SQLiteErrors.h"

#include <sqlite3.h>

#include <chrono>

namespace Tavik {

const std::string SQLiteBlob::Component = "Tavik.SQLiteBlob";

namespace {}

void SQLiteBlob::open(const std::string &table, const std::string &column, int64_t rowId, int flags) {
  // A handle left open would keep the connection from closing.
  close();
  if (_callHold == CallHold::FromOpenToClose) {
    _held = SQLiteCallLock::of(_db);
  }
  if (_held != nullptr) {
    _held->enter();
  }
  const auto since = std::chrono::steady_clock::now();
  int rc = sqlite3_blob_open(_db, "main", table.c_str(), column.c_str(), rowId, flags, &_blob);
  // The mask drops the extended part of the code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5,
  // SQLITE_BUSY. Inside a transaction, or with a time-out of 0, the first busy answer is final.
  while ((rc & 0xff) == SQLITE_BUSY && sqlite3_get_autocommit(_db) != 0 &&
         std::chrono::steady_clock::now() - since < std::chrono::milliseconds(_busyTimeout)) {
    if (_blob != nullptr) {
      sqlite3_blob_close(_blob);
      _blob = nullptr;
    }
    // Looked up again instead of using _held, which is null for a ByCaller handle although its
    // user holds the lock.
    if (const std::shared_ptr<SQLiteCallLock> lock = SQLiteCallLock::of(_db)) {
      lock->sleepWaitingOnOthers(_db); // a fork goes on without waiting for this call
    } else {
      sqlite3_sleep(1);
    }
    rc = sqlite3_blob_open(_db, "main", table.c_str(), column.c_str(), rowId, flags, &_blob);
  }
  if (rc != SQLITE_OK) {
    // Copied before close, because a later library call may replace the connection's message.
    std::string message = errorMessage();
    close();
    if (flags != 0 && sqlite3_db_readonly(_db, "main") == 1) {
      const char *path = sqlite3_db_filename(_db, "main");
      throw SQLiteErrors::readOnly(Component, "open", path != nullptr ? path : "");
    }
    throw SQLiteErrors::function(Component, "open", message);
  }
  _rowId = rowId;
}

void SQLiteBlob::reopen(int64_t rowId) {
  if (sqlite3_blob_reopen(_blob, rowId) != SQLITE_OK) {
    // The library leaves the handle aborted: only closing remains.
    std::string message = errorMessage();
    close();
    throw SQLiteErrors::function(Component, "open", message);
  }
  _rowId = rowId;
}

void SQLiteBlob::read(void *buffer, int count, int offset) const {
  if (count == 0) {
    return;
  }
  if (sqlite3_blob_read(_blob, buffer, count, offset) != SQLITE_OK) {
    throw SQLiteErrors::function(Component, "read", errorMessage());
  }
}

bool SQLiteBlob::readUnlessExpired(void *buffer, int count, int offset) const {
  if (count == 0) {
    return true;
  }
  const int rc = sqlite3_blob_read(_blob, buffer, count, offset);
  if ((rc & 0xff) == SQLITE_ABORT) {
    return false;
  }
  if (rc != SQLITE_OK) {
    throw SQLiteErrors::function(Component, "read", errorMessage());
  }
  return true;
}

void SQLiteBlob::write(const void *data, int count, int offset) {
  if (count == 0) {
    return;
  }
  if (sqlite3_blob_write(_blob, data, count, offset) != SQLITE_OK) {
    throw SQLiteErrors::function(Component, "write", errorMessage());
  }
}

int SQLiteBlob::size() const { return sqlite3_blob_bytes(_blob); }

void SQLiteBlob::close() {
  // The handle goes before the lock, so a fork cannot get in between. Clearing both members makes
  // a second close do nothing.
  if (_blob != nullptr) {
    sqlite3_blob_close(_blob);
    _blob = nullptr;
  }
  if (_held != nullptr) {
    _held->leave();
    _held.reset();
  }
}

std::string SQLiteBlob::errorMessage() const { return sqlite3_errmsg(_db); }

} // namespace Tavik
