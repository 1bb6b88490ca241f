#include "Tavik_SQLitePassTimer.h"

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace Tavik {

// Pointers only: constant-initialised, never destroyed.
std::atomic<SQLitePassTimer *> SQLitePassTimer::_current{nullptr};
std::atomic<SQLitePassTimer *> SQLitePassTimer::_forkLocked{nullptr};
std::atomic<SQLitePassTimer *> SQLitePassTimer::_leftByFork{nullptr};

SQLitePassTimer::SQLitePassTimer(Token) {}

SQLitePassTimer &SQLitePassTimer::Instance() {
  SQLitePassTimer *timer = _current.load(std::memory_order_acquire);
  while (timer == nullptr) {
    // Not a function-local static: a child of fork makes a timer anew.
    auto *made = new SQLitePassTimer(Token{});
    if (_current.compare_exchange_strong(timer, made, std::memory_order_acq_rel)) {
      return *made;
    }
    delete made;
  }
  return *timer;
}

SQLitePassTimer *SQLitePassTimer::existing() { return _current.load(std::memory_order_acquire); }

SQLitePassSlot *SQLitePassTimer::enlist(const SQLite *owner, sqlite3 *db) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_started && !_startThread()) {
    return nullptr;
  }
  std::unique_ptr<SQLitePassSlot> &slot = _slots[owner];
  if (!slot || slot->db != db) {
    slot = std::make_unique<SQLitePassSlot>();
    const char *file = sqlite3_db_filename(db, "main");
    slot->db = db;
    slot->file = file != nullptr ? file : "";
  }
  return slot.get();
}

void SQLitePassTimer::forget(const SQLite *owner) {
  std::unique_ptr<SQLitePassSlot> slot;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _slots.find(owner);
    if (found == _slots.end()) {
      return;
    }
    slot = std::move(found->second);
    _slots.erase(found);
  }
  // out of the timer's reach: a pass still kept closes here, on the owner's thread
}

void SQLitePassTimer::keep(SQLitePassSlot &slot, std::unique_ptr<SQLite::KeptRead> reader) {
  slot.lastRead.store(reader->lastRead.time_since_epoch().count(), std::memory_order_relaxed);
  slot.watchMode.store(static_cast<int>(reader->watch.mode), std::memory_order_relaxed);
  slot.logFrames.store(reader->watch.logFrames, std::memory_order_relaxed);
  slot.logSalt.store(reader->watch.logSalt, std::memory_order_relaxed);
  slot.descriptor.store(reader->watch.descriptor, std::memory_order_relaxed);
  slot.holdUntil.store(reader->watch.holdUntil.time_since_epoch().count(), std::memory_order_relaxed);
  // The store publishes lastRead with the reader.
  std::unique_ptr<SQLite::KeptRead> before(slot.reader.exchange(reader.release()));
  if (_idle.load()) {
    std::lock_guard<std::mutex> lock(_mutex);
    _wake.notify_one();
  }
}

std::unique_ptr<SQLite::KeptRead> SQLitePassTimer::take(SQLitePassSlot &slot) {
  return std::unique_ptr<SQLite::KeptRead>(slot.reader.exchange(nullptr));
}

void SQLitePassTimer::endPassesOn(sqlite3 *db) {
  const char *file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto &[owner, slot] : _slots) {
    if (slot->db != db && slot->reader.load() != nullptr && slot->file == file) {
      _endIfHolding(*slot, true);
    }
  }
}

bool SQLitePassTimer::_end(SQLitePassSlot &slot) {
  // A connection inside a call holds its mutex (the library is built
  // serialized); the try fails, and the pass is ended at a later look. Its
  // owner may take the pass meanwhile: then the exchange finds none.
  sqlite3_mutex *mutex = sqlite3_db_mutex(slot.db);
  if (mutex != nullptr && sqlite3_mutex_try(mutex) != SQLITE_OK) {
    return false;
  }
  delete slot.reader.exchange(nullptr); // closes its handle: the read transaction ends with it
  if (mutex != nullptr) {
    sqlite3_mutex_leave(mutex);
  }
  return true;
}

bool SQLitePassTimer::_endIfHolding(SQLitePassSlot &slot, bool waiting) {
  const auto mode = static_cast<SQLitePassWatch::Mode>(slot.watchMode.load(std::memory_order_relaxed));
  if (mode == SQLitePassWatch::Mode::None ||
      SQLitePassWatch::holds(
          Clock::time_point(Clock::duration(slot.holdUntil.load(std::memory_order_relaxed))),
          Clock::time_point(Clock::duration(slot.lastRead.load(std::memory_order_relaxed))), Clock::now())) {
    return false;
  }
  if (waiting) {
    return _end(slot);
  }
  sqlite3_mutex *mutex = sqlite3_db_mutex(slot.db);
  if (mutex != nullptr && sqlite3_mutex_try(mutex) != SQLITE_OK) {
    return false; // inside a call: its owner looks itself at its next read
  }
  bool ended = false;
  const bool paused =
      Clock::now() - Clock::time_point(Clock::duration(slot.lastRead.load(std::memory_order_relaxed))) >=
      SQLitePassWatch::PauseLimit;
  if (slot.reader.load() != nullptr &&
      SQLitePassWatch::holdsOthers(slot.db, mode, slot.logFrames.load(std::memory_order_relaxed),
                                   slot.logSalt.load(std::memory_order_relaxed),
                                   slot.descriptor.load(std::memory_order_relaxed), paused)) {
    delete slot.reader.exchange(nullptr);
    ended = true;
  }
  if (mutex != nullptr) {
    sqlite3_mutex_leave(mutex);
  }
  return ended;
}

bool SQLitePassTimer::_startThread() {
  // The thread takes no signal: they go to the threads that wait for them.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  const bool masked = ::pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
  try {
    std::thread([this] { _run(); }).detach();
    _started = true;
  } catch (const std::system_error &) {
    // no thread: passes end at their owner's next call (the caller's)
  }
  if (masked) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  return _started;
}

void SQLitePassTimer::_run() {
  // A connection inside a call is looked at again after this.
  static constexpr std::chrono::milliseconds retry{2};
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    // Before the look: a pass kept that the look misses sees it, and wakes
    // the thread (under the mutex, so not before it waits).
    _idle.store(true);
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    for (auto &[owner, slot] : _slots) {
      if (slot->reader.load() == nullptr) {
        continue;
      }
      Clock::time_point due =
          Clock::time_point(Clock::duration(slot->lastRead.load(std::memory_order_relaxed))) + IdleLimit;
      if (due <= now) {
        if (_end(*slot)) {
          continue;
        }
        due = now + retry;
      } else if (slot->watchMode.load(std::memory_order_relaxed) != 0) {
        const Clock::time_point held =
            Clock::time_point(Clock::duration(slot->holdUntil.load(std::memory_order_relaxed)));
        const Clock::time_point read =
            Clock::time_point(Clock::duration(slot->lastRead.load(std::memory_order_relaxed)));
        if (SQLitePassWatch::holds(held, read, now)) {
          // Looked at again once held long enough, or once its reader pauses.
          due = std::min({due, held, read + SQLitePassWatch::PauseLimit});
        } else if (_endIfHolding(*slot)) {
          continue;
        } else {
          due = std::min(due, now + WatchPeriod);
        }
      }
      next = next ? std::min(*next, due) : due;
    }
    if (next) {
      _idle.store(false);
      _wake.wait_until(lock, *next);
    } else {
      _wake.wait(lock);
    }
  }
}

void SQLitePassTimer::forkPrepare() {
  // Waits for a sweep under way: its thread may hold the library's mutexes
  // (its memory's, its files' locks) while it closes a handle.
  SQLitePassTimer *timer = _current.load(std::memory_order_acquire);
  if (timer != nullptr) {
    timer->_mutex.lock();
  }
  _forkLocked.store(timer, std::memory_order_release);
}

void SQLitePassTimer::forkParent() {
  if (SQLitePassTimer *timer = _forkLocked.exchange(nullptr, std::memory_order_acq_rel)) {
    timer->_mutex.unlock();
  }
}

void SQLitePassTimer::forkChild() {
  // The parent's timer has no thread here, and its passes are the parent's
  // connections': left as they are (nothing allocated here), reachable from
  // the list of timers left; the child's first kept pass makes its own.
  _forkLocked.store(nullptr, std::memory_order_release);
  SQLitePassTimer *left = _current.exchange(nullptr, std::memory_order_acq_rel);
  if (left != nullptr) {
    left->_left = _leftByFork.load(std::memory_order_relaxed);
    _leftByFork.store(left, std::memory_order_relaxed);
  }
}

} // namespace Tavik
