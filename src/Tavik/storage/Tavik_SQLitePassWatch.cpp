#include "Tavik_SQLitePassWatch.h"

#include "Tavik_SQLite.h"
#include "Tavik_SQLiteStatement.h"

#include <sqlite3.h>

namespace Tavik {

namespace {

// The log's shared index: its first region, and in its header (native byte
// order) the counter that every transaction written to the log moves on.
constexpr int SQLitePassWatchIndexRegion = 32768;
constexpr size_t SQLitePassWatchChangeOffset = 8;

sqlite3_file *sqlitePassWatchFile(sqlite3 *db) {
  sqlite3_file *file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return nullptr;
  }
  return file;
}

// The log's transaction counter, or nothing while the connection has no
// index mapped (the mapping is never made here: bExtend 0, and only asked
// of a connection that reads in WAL).
bool sqlitePassWatchLogChange(sqlite3 *db, uint32_t &change) {
  sqlite3_file *file = sqlitePassWatchFile(db);
  if (file == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr) {
    return false;
  }
  void volatile *region = nullptr;
  if (file->pMethods->xShmMap(file, 0, SQLitePassWatchIndexRegion, 0, &region) != SQLITE_OK ||
      region == nullptr) {
    return false;
  }
  const auto *counter = reinterpret_cast<const volatile uint32_t *>(
      static_cast<const volatile char *>(region) + SQLitePassWatchChangeOffset);
  change = __atomic_load_n(counter, __ATOMIC_ACQUIRE);
  return true;
}

} // namespace

SQLitePassWatch::Mode SQLitePassWatch::modeOf(SQLite &sqlite) {
  const char *file = sqlite3_db_filename(sqlite.db(), "main");
  if (file == nullptr || *file == '\0') {
    return Mode::None; // in memory: no other connection reaches it
  }
  SQLiteStatement statement(sqlite.db());
  statement.prepareCached(sqlite, "PRAGMA main.journal_mode");
  if (!statement.step()) {
    return Mode::None;
  }
  const std::string mode = statement.columnText(0);
  if (mode == "wal") {
    return Mode::Log;
  }
  return mode == "memory" || mode == "off" ? Mode::None : Mode::Reserved;
}

void SQLitePassWatch::renew(sqlite3 *db) {
  if (mode != Mode::Log) {
    return;
  }
  sqlite3_mutex *mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  uint32_t change = 0;
  logChange = sqlitePassWatchLogChange(db, change) ? change : 0;
  sqlite3_mutex_leave(mutex);
}

bool SQLitePassWatch::holdsOthers(sqlite3 *db) const { return holdsOthers(db, mode, logChange); }

bool SQLitePassWatch::holdsOthersAtRead(sqlite3 *db) {
  const auto now = std::chrono::steady_clock::now();
  if (mode == Mode::None || now - looked < LookPeriod) {
    return false;
  }
  looked = now;
  return holdsOthers(db);
}

bool SQLitePassWatch::holdsOthers(sqlite3 *db, Mode mode, uint32_t logChange) {
  if (mode == Mode::None || sqlite3_get_autocommit(db) == 0) {
    return false; // a transaction of the connection's own holds the file: letting the pass go frees nothing
  }
  sqlite3_mutex *mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  bool holds = false;
  if (mode == Mode::Log) {
    uint32_t change = 0;
    holds = sqlitePassWatchLogChange(db, change) && change != logChange;
  } else if (sqlite3_file *file = sqlitePassWatchFile(db)) {
    int reserved = 0;
    holds = file->pMethods->xCheckReservedLock(file, &reserved) == SQLITE_OK && reserved != 0;
  }
  sqlite3_mutex_leave(mutex);
  return holds;
}

} // namespace Tavik
