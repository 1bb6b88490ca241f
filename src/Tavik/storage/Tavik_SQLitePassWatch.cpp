#include "Tavik_SQLitePassWatch.h"

#include "Tavik_SQLite.h"
#include "Tavik_SQLiteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace Tavik {

namespace {

// The log's shared index: its first region, and in its header (native byte
// order) the page size (16 bits at 14; 1 for 65536), the last frame written
// (at 16) and the first salt (at 32), which changes when the log starts
// again from its beginning. A frame is a page and its 24-byte header.
constexpr int SQLitePassWatchIndexRegion = 32768;
constexpr size_t SQLitePassWatchPageSizeOffset = 12;
constexpr size_t SQLitePassWatchFramesOffset = 16;
constexpr size_t SQLitePassWatchSaltOffset = 32;
constexpr uint64_t SQLitePassWatchFrameHeader = 24;

struct SQLitePassWatchLogMark {
  uint32_t frames = 0;
  uint32_t salt = 0;
  uint64_t frameSize = 0;
};

sqlite3_file *sqlitePassWatchFile(sqlite3 *db) {
  sqlite3_file *file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return nullptr;
  }
  return file;
}

// Where the log ends, or nothing while the connection has no index mapped
// (the mapping is never made here: bExtend 0, and only asked of a
// connection that reads in WAL).
bool sqlitePassWatchLogMark(sqlite3 *db, SQLitePassWatchLogMark &mark) {
  sqlite3_file *file = sqlitePassWatchFile(db);
  if (file == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr) {
    return false;
  }
  void volatile *region = nullptr;
  if (file->pMethods->xShmMap(file, 0, SQLitePassWatchIndexRegion, 0, &region) != SQLITE_OK ||
      region == nullptr) {
    return false;
  }
  const auto word = [region](size_t offset) {
    const auto *at =
        reinterpret_cast<const volatile uint32_t *>(static_cast<const volatile char *>(region) + offset);
    return __atomic_load_n(at, __ATOMIC_ACQUIRE);
  };
  const uint32_t sizes = word(SQLitePassWatchPageSizeOffset);
  uint16_t pageSize = 0;
  std::memcpy(&pageSize, reinterpret_cast<const char *>(&sizes) + 2, sizeof(pageSize));
  mark.frames = word(SQLitePassWatchFramesOffset);
  mark.salt = word(SQLitePassWatchSaltOffset);
  mark.frameSize = (pageSize == 1 ? 65536 : uint64_t(pageSize)) + SQLitePassWatchFrameHeader;
  return true;
}

// The byte that a writer's commit locks for writing before it waits for the
// readers (the unix file layer's pending byte, at 1 GiB).
constexpr off_t SQLitePassWatchPendingByte = 0x40000000;

// The descriptor of the unix file layer's file of db, or -1: that layer keeps
// it after its three pointers (methods, file system, lock record); taken
// only when the file system is one of that layer's and the descriptor is
// open on the very file the connection names.
int sqlitePassWatchDescriptor(sqlite3 *db) {
  sqlite3_file *file = sqlitePassWatchFile(db);
  const char *name = sqlite3_db_filename(db, "main");
  struct Head {
    const void *methods;
    const sqlite3_vfs *system;
    const void *record;
    int descriptor;
  } head{};
  struct stat named {};
  struct stat opened {};
  if (file == nullptr || name == nullptr || ::stat(name, &named) != 0) {
    return -1;
  }
  std::memcpy(&head, file, sizeof(head));
  if (head.system == nullptr || head.system->zName == nullptr ||
      std::strncmp(head.system->zName, "unix", 4) != 0 || head.descriptor < 0 ||
      ::fstat(head.descriptor, &opened) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    return -1;
  }
  return head.descriptor;
}

} // namespace

SQLitePassWatch SQLitePassWatch::again() const {
  SQLitePassWatch watch;
  watch.mode = mode;
  watch.descriptor = descriptor;
  return watch;
}

SQLitePassWatch SQLitePassWatch::of(SQLite &sqlite) {
  SQLitePassWatch watch;
  watch.mode = modeOf(sqlite);
  if (watch.mode == Mode::Reserved) {
    sqlite3_mutex *mutex = sqlite3_db_mutex(sqlite.db());
    sqlite3_mutex_enter(mutex);
    watch.descriptor = sqlitePassWatchDescriptor(sqlite.db());
    sqlite3_mutex_leave(mutex);
  }
  return watch;
}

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
  SQLitePassWatchLogMark mark;
  if (!sqlitePassWatchLogMark(db, mark)) {
    mark = {}; // no index yet: the log began empty
  }
  logFrames = mark.frames;
  logSalt = mark.salt;
  sqlite3_mutex_leave(mutex);
}

void SQLitePassWatch::opened(std::chrono::steady_clock::time_point began) {
  if (mode == Mode::Log) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  holdUntil = now + std::max<std::chrono::steady_clock::duration>(HoldLeast, HoldShare * (now - began));
}

void SQLitePassWatch::copyLogBack(SQLite &sqlite) const {
  sqlite3 *db = sqlite.db();
  if (mode != Mode::Log || sqlite3_get_autocommit(db) == 0) {
    return;
  }
  sqlite3_mutex *mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  SQLitePassWatchLogMark mark;
  if (sqlitePassWatchLogMark(db, mark) && mark.frames >= LogCopyBackAt) {
    // One that meets a writer under way starts nothing over: the next pass
    // tries again.
    sqlite.copyLogBackWithoutWaiting();
  }
  sqlite3_mutex_leave(mutex);
}

bool SQLitePassWatch::holdsOthers(sqlite3 *db, bool paused) const {
  return holdsOthers(db, mode, logFrames, logSalt, descriptor, paused);
}

bool SQLitePassWatch::holdsOthersAtRead(sqlite3 *db, std::chrono::steady_clock::time_point lastRead) {
  const auto now = std::chrono::steady_clock::now();
  if (mode == Mode::None || now - looked < LookPeriod || holds(holdUntil, lastRead, now)) {
    return false;
  }
  looked = now;
  return holdsOthers(db, now - lastRead >= PauseLimit);
}

bool SQLitePassWatch::holdsOthers(sqlite3 *db, Mode mode, uint32_t logFrames, uint32_t logSalt,
                                  int descriptor, bool paused) {
  if (mode == Mode::None || sqlite3_get_autocommit(db) == 0) {
    return false; // a transaction of the connection's own holds the file: letting the pass go frees nothing
  }
  sqlite3_mutex *mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  bool holds = false;
  if (mode == Mode::Log) {
    // Once the log has started again, every frame in it came after.
    SQLitePassWatchLogMark mark;
    if (sqlitePassWatchLogMark(db, mark)) {
      const uint64_t grown =
          mark.salt == logSalt && mark.frames >= logFrames ? mark.frames - logFrames : mark.frames;
      holds = grown * mark.frameSize >= LogGrowthLimit || (paused && grown > 0);
    }
  } else if (descriptor >= 0) {
    // A read lock's probe: only a write lock of another process conflicts.
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = SQLitePassWatchPendingByte;
    probe.l_len = 1;
    holds = ::fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  } else if (sqlite3_file *file = sqlitePassWatchFile(db)) {
    int reserved = 0;
    holds = file->pMethods->xCheckReservedLock(file, &reserved) == SQLITE_OK && reserved != 0;
  }
  sqlite3_mutex_leave(mutex);
  return holds;
}

} // namespace Tavik
