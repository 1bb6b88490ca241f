#include "Tavik_SQLiteCallLock.h"

#include "Tavik_ProcessHelper.h"

#include <sqlite3.h>

namespace Tavik {

namespace {

// The name under which a handle keeps its lock (the library's client data).
constexpr const char *SQLiteCallLockKey = "Tavik.SQLiteCallLock";

void sqliteCallLockRelease(void *kept) { delete static_cast<std::shared_ptr<SQLiteCallLock> *>(kept); }

// Whether the file's header says that its journal is a write-ahead log (its
// write version, at byte 18, is 2), read through the connection's own file.
bool sqliteCallLockFileInLog(sqlite3 *db) {
  sqlite3_mutex *mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  sqlite3_file *file = nullptr;
  unsigned char version = 0;
  const bool read = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
                    file != nullptr && file->pMethods != nullptr &&
                    file->pMethods->xRead(file, &version, 1, 18) == SQLITE_OK;
  sqlite3_mutex_leave(mutex);
  return read && version == 2;
}

} // namespace

SQLiteCallLock::SQLiteCallLock() : _makerPid(ProcessHelper::currentPid()) {}

std::shared_ptr<SQLiteCallLock> SQLiteCallLock::of(sqlite3 *db) {
  if (db == nullptr) {
    return nullptr;
  }
  auto *kept = static_cast<std::shared_ptr<SQLiteCallLock> *>(sqlite3_get_clientdata(db, SQLiteCallLockKey));
  return kept != nullptr ? *kept : nullptr;
}

void SQLiteCallLock::keep(sqlite3 *db, const std::shared_ptr<SQLiteCallLock> &lock) {
  sqlite3_set_clientdata(db, SQLiteCallLockKey, new std::shared_ptr<SQLiteCallLock>(lock),
                         sqliteCallLockRelease);
}

void SQLiteCallLock::enter() {
  if (ProcessHelper::currentPid() != _makerPid) {
    return;
  }
  const auto self = std::this_thread::get_id();
  if (_owner.load(std::memory_order_relaxed) != self) {
    _mutex.lock();
    _owner.store(self, std::memory_order_relaxed);
  }
  ++_depth;
}

void SQLiteCallLock::leave() {
  if (ProcessHelper::currentPid() != _makerPid ||
      _owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
    return;
  }
  if (--_depth == 0) {
    _waitsOnOthers.store(false, std::memory_order_release);
    _owner.store(std::thread::id(), std::memory_order_relaxed);
    _mutex.unlock();
  }
}

bool SQLiteCallLock::isHeldByThisThread() const {
  return _owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void SQLiteCallLock::sleepWaitingOnOthers(sqlite3 *db) {
  if (ProcessHelper::currentPid() != _makerPid || !isHeldByThisThread()) {
    sqlite3_sleep(1);
    return;
  }
  if (sqlite3_txn_state(db, nullptr) != SQLITE_TXN_NONE) {
    _waitsOnOthers.store(true, std::memory_order_release);
    sqlite3_sleep(1);
    return;
  }
  // Lent: the library's record of this process's locks of the file holds
  // none of this connection's until the sleep is over, so a child forked
  // meanwhile may lock the file for itself.
  const uint64_t depth = _depth;
  _lentInLog.store(sqliteCallLockFileInLog(db), std::memory_order_relaxed);
  _lent.store(true, std::memory_order_release);
  _depth = 0;
  _owner.store(std::thread::id(), std::memory_order_relaxed);
  _mutex.unlock();
  sqlite3_sleep(1);
  _mutex.lock(); // waits for a fork under way
  _lent.store(false, std::memory_order_release);
  _owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  _depth = depth;
}

bool SQLiteCallLock::enterForFork(std::chrono::steady_clock::time_point deadline) {
  if (!_mutex.try_lock_until(deadline)) {
    return false;
  }
  _owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  _depth = 1;
  return true;
}

void SQLiteCallLock::leaveForFork() {
  _depth = 0;
  _owner.store(std::thread::id(), std::memory_order_relaxed);
  _mutex.unlock();
}

} // namespace Tavik
