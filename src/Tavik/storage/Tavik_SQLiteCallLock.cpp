#include "Tavik_SQLiteCallLock.h"

#include "Tavik_ProcessHelper.h"

#include <sqlite3.h>

namespace Tavik {

namespace {

// The name under which a handle keeps its lock (the library's client data).
constexpr const char *SQLiteCallLockKey = "Tavik.SQLiteCallLock";

void sqliteCallLockRelease(void *kept) { delete static_cast<std::shared_ptr<SQLiteCallLock> *>(kept); }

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

void SQLiteCallLock::markWaitingOnOthers() {
  if (ProcessHelper::currentPid() == _makerPid && isHeldByThisThread()) {
    _waitsOnOthers.store(true, std::memory_order_release);
  }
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
