/*
 * Wraps one SQLite prepared statement, so that callers bind, step and read columns without the C
 * interface, and turns the library's refusals into thrown errors. A statement is either compiled
 * afresh or taken from the connection's cache, and finalize sends it back the way it came. The
 * connection's call lock, where there is one, is entered before the statement is obtained and left
 * after it is gone, so the calls in between run under it. Callers prepare, bind, then step; the
 * columns hold a row only after step has returned true.
 */
#include "Tavik_SQLiteStatement.h"

#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_CommitId.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteCallLock.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_UUId.h"

#include <sqlite3.h>

namespace Tavik {

const std::string SQLiteStatement::Component = "Tavik.SQLiteStatement";

namespace {}

// Callers run finalize first: entering again over an unreleased _held would overwrite the pointer
// through which the first entry is left.
void SQLiteStatement::hold() {
  _held = SQLiteCallLock::of(_db);
  if (_held != nullptr) {
    _held->enter();
  }
}

void SQLiteStatement::prepare(const std::string &sql) {
  finalize();
  hold();
  // When this fails, the throw leaves the call lock entered with no statement; the next finalize,
  // at the latest the destructor's, leaves it.
  if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &_statement, nullptr) != SQLITE_OK) {
    // The library leaves no statement behind a failed prepare.
    _statement = nullptr;
    SQLite::checkRecovery(_db, Component, "prepare");
    throw SQLiteErrors::function(Component, "prepare", errorMessage());
  }
}

bool SQLiteStatement::step() {
  int rc = sqlite3_step(_statement);
  if (rc == SQLITE_ROW) {
    return true;
  }
  // An INSERT, UPDATE or DELETE without returned rows ends here on its first step, so false means
  // finished, not failed.
  if (rc == SQLITE_DONE) {
    return false;
  }
  SQLite::checkRecovery(_db, Component, "step");
  if (rc == SQLITE_BUSY) {
    throw SQLiteErrors::busy(Component, "step", errorMessage());
  }
  if (rc == SQLITE_FULL) {
    const char *path = sqlite3_db_filename(_db, "main");
    throw SQLiteErrors::full(Component, "step", path != nullptr ? path : "", errorMessage());
  }
  // The low byte is the primary code: SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xff is 8,
  // SQLITE_READONLY. The same code on a connection opened for writing has another cause, so it
  // falls through to the general error, which keeps the library's message.
  if ((rc & 0xff) == SQLITE_READONLY && sqlite3_db_readonly(_db, "main") == 1) {
    const char *path = sqlite3_db_filename(_db, "main");
    throw SQLiteErrors::readOnly(Component, "step", path != nullptr ? path : "");
  }
  throw SQLiteErrors::function(Component, "step", errorMessage());
}

void SQLiteStatement::reset() {
  if (_statement != nullptr) {
    // The library repeats the last step's failure as this call's result; it is dropped because
    // step has already thrown it.
    sqlite3_reset(_statement);
  }
}

void SQLiteStatement::prepareCached(SQLite &sqlite, const std::string &sql) {
  finalize();
  hold();
  _statement = sqlite.takeStatement(sql);
  // Reached with a null statement only when the cache had none for this text. The persistent flag
  // tells the library that the statement will be kept for long.
  if (_statement == nullptr && sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                                  &_statement, nullptr) != SQLITE_OK) {
    _statement = nullptr;
    SQLite::checkRecovery(_db, Component, "prepare");
    throw SQLiteErrors::function(Component, "prepare", errorMessage());
  }
  // Set only once a statement is in hand: finalize reads _cache to choose between handing back and
  // destroying, and uses the text as the key to hand it back under.
  _cache = &sqlite;
  _cachedSql = sql;
}

void SQLiteStatement::finalize() {
  if (_statement != nullptr) {
    if (_cache != nullptr) {
      _cache->releaseStatement(_cachedSql, _statement);
      _cache = nullptr;
    } else {
      sqlite3_finalize(_statement);
    }
    _statement = nullptr;
  }
  // Outside the statement's test, because a failed prepare holds the lock without a statement. It
  // comes last, so that the statement is released under the lock.
  if (_held != nullptr) {
    _held->leave();
    _held.reset();
  }
}

// An index that the SQL has no parameter for, or a bind on a statement stepped but not yet reset,
// comes back as a code and is thrown here under the bind's name.
void SQLiteStatement::check(int rc, const std::string &name) const {
  if (rc != SQLITE_OK) {
    // Some refusals (a zero blob above the length limit) are answered without
    // being recorded on the connection, whose message would then read "not an
    // error": name the answer itself.
    std::string message = sqlite3_errcode(_db) == rc ? errorMessage() : sqlite3_errstr(rc);
    throw SQLiteErrors::function(Component, name, message);
  }
}

void SQLiteStatement::bindInt32(int index, int value) {
  check(sqlite3_bind_int(_statement, index, value), "bindInt32");
}

void SQLiteStatement::bindInt64(int index, int64_t value) {
  check(sqlite3_bind_int64(_statement, index, value), "bindInt64");
}

void SQLiteStatement::bindDouble(int index, double value) {
  check(sqlite3_bind_double(_statement, index, value), "bindDouble");
}

void SQLiteStatement::bindText(int index, const std::string &value) {
  check(sqlite3_bind_text(_statement, index, value.c_str(), -1, SQLITE_TRANSIENT), "bindText");
}

void SQLiteStatement::bindZeroBlob(int index, uint64_t size) {
  check(sqlite3_bind_zeroblob64(_statement, index, size), "bindZeroBlob");
}

void SQLiteStatement::bindCommitId(int index, const CommitId &value) {
  // The digits bound from the stack: the library copies them.
  char text[40];
  DigestIdHelper::hexDigits(value.bytes(), text);
  // The 40 digits fill the array with no NUL after them, so the length is passed instead of -1.
  check(sqlite3_bind_text(_statement, index, text, sizeof text, SQLITE_TRANSIENT), "bindText");
}

void SQLiteStatement::bindUUId(int index, const UUId &value) { bindText(index, value.uuidString()); }

void SQLiteStatement::bindBlobId(int index, const BlobId &value) { bindText(index, value.hexString()); }

void SQLiteStatement::bindBlobLayout(int index, const BlobLayout &value) {
  bindText(index, value.representation());
}

void SQLiteStatement::bindCommitType(int index, CommitType value) {
  bindInt32(index, static_cast<int>(value));
}

int SQLiteStatement::columnInt32(int index) const { return sqlite3_column_int(_statement, index); }

CommitType SQLiteStatement::columnCommitType(int index) const {
  return static_cast<CommitType>(columnInt32(index));
}

int64_t SQLiteStatement::columnInt64(int index) const { return sqlite3_column_int64(_statement, index); }

double SQLiteStatement::columnDouble(int index) const { return sqlite3_column_double(_statement, index); }

std::string SQLiteStatement::columnText(int index) const {
  const unsigned char *text = sqlite3_column_text(_statement, index);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(text));
}

std::string_view SQLiteStatement::columnTextView(int index) const {
  // The text is asked for before its size: this call may convert the value, and the byte count
  // must be that of the converted text.
  const unsigned char *text = sqlite3_column_text(_statement, index);
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char *>(text),
                                            static_cast<size_t>(sqlite3_column_bytes(_statement, index)));
}

BlobId SQLiteStatement::columnBlobId(int index) const { return BlobId::parse(columnText(index)); }

CommitId SQLiteStatement::columnCommitId(int index) const {
  // Stored ids are lowercase digits: those are read without a copy of the
  // text; anything else takes the parse that names what is wrong.
  CommitId::Bytes bytes;
  if (DigestIdHelper::parseLowercase(columnTextView(index), bytes)) {
    return CommitId(bytes);
  }
  return CommitId::parse(columnText(index));
}

UUId SQLiteStatement::columnUUId(int index) const { return UUId::parse(columnText(index)); }

BlobLayout SQLiteStatement::columnBlobLayout(int index) const { return BlobLayout::parse(columnText(index)); }

// The library keeps this text per connection, not per statement: read it before another call on
// the handle replaces it.
std::string SQLiteStatement::errorMessage() const { return sqlite3_errmsg(_db); }

} // namespace Tavik
