#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_SQLiteCallLock.h"

#include <memory>

struct sqlite3;

namespace Tavik {

// Holds a connection's call lock for a scope (when there is one).
class SQLiteCallHold {
public:
  explicit SQLiteCallHold(std::shared_ptr<SQLiteCallLock> lock) : _lock(std::move(lock)) {
    if (_lock != nullptr) {
      _lock->enter();
    }
  }
  explicit SQLiteCallHold(sqlite3 *db) : SQLiteCallHold(SQLiteCallLock::of(db)) {}
  ~SQLiteCallHold() {
    if (_lock != nullptr) {
      _lock->leave();
    }
  }
  SQLiteCallHold(const SQLiteCallHold &) = delete;
  SQLiteCallHold &operator=(const SQLiteCallHold &) = delete;

private:
  std::shared_ptr<SQLiteCallLock> _lock;
};

} // namespace Tavik
