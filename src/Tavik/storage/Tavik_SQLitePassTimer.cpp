#include "Tavik_SQLitePassTimer.h"

#include <sqlite3.h>

#include <csignal>
#include <optional>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace Tavik {

// Pointers only: constant-initialised, never destroyed.
std::atomic<SQLitePassTimer *> SQLitePassTimer::_current{nullptr};
std::atomic<SQLitePassTimer *> SQLitePassTimer::_forkLocked{nullptr};

SQLitePassTimer::SQLitePassTimer(Token) {}

SQLitePassTimer &SQLitePassTimer::Instance() {
  // Registered once per process image: a child inherits the handlers.
  static const int registered =
      ::pthread_atfork(&SQLitePassTimer::_beforeFork, &SQLitePassTimer::_afterForkInParent,
                       &SQLitePassTimer::_afterForkInChild);
  (void)registered;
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

std::unique_ptr<SQLite::KeptRead> SQLitePassTimer::keep(const SQLite *owner, sqlite3 *db,
                                                        std::unique_ptr<SQLite::KeptRead> reader) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_started && !_startThread()) {
    return reader;
  }
  Pass &pass = _passes[owner];
  if (pass.db != db) {
    const char *file = sqlite3_db_filename(db, "main");
    pass.db = db;
    pass.file = file != nullptr ? file : "";
  }
  if (!pass.reader) {
    ++_kept;
  }
  pass.reader = std::move(reader);
  if (_idle) {
    // A thread waiting with a deadline wakes by then, and every pass kept
    // meanwhile is due after it.
    _idle = false;
    _wake.notify_one();
  }
  return nullptr;
}

std::unique_ptr<SQLite::KeptRead> SQLitePassTimer::take(const SQLite *owner, bool forget) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _passes.find(owner);
  if (found == _passes.end()) {
    return nullptr;
  }
  // The entry stays for the owner's next pass: the reads in pieces of one
  // connection keep and take it at every piece.
  std::unique_ptr<SQLite::KeptRead> reader = std::move(found->second.reader);
  if (reader) {
    --_kept;
  }
  if (forget) {
    _passes.erase(found);
  }
  return reader;
}

void SQLitePassTimer::endPassesOn(sqlite3 *db) {
  const char *file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  if (_kept == 0) {
    return;
  }
  for (auto &[owner, pass] : _passes) {
    if (pass.reader && pass.db != db && pass.file == file && _end(pass)) {
      --_kept;
    }
  }
}

bool SQLitePassTimer::_end(Pass &pass) {
  // A connection inside a call holds its mutex (the library is built
  // serialized); the try fails, and the pass is ended at a later look.
  sqlite3_mutex *mutex = sqlite3_db_mutex(pass.db);
  if (mutex != nullptr && sqlite3_mutex_try(mutex) != SQLITE_OK) {
    return false;
  }
  pass.reader.reset(); // closes its handle: the read transaction ends with it
  if (mutex != nullptr) {
    sqlite3_mutex_leave(mutex);
  }
  return true;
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
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    for (auto &[owner, pass] : _passes) {
      if (!pass.reader) {
        continue;
      }
      Clock::time_point due = pass.reader->lastRead + IdleLimit;
      if (due <= now) {
        if (_end(pass)) {
          --_kept;
          continue;
        }
        due = now + retry;
      }
      next = next ? std::min(*next, due) : due;
    }
    _idle = !next;
    if (next) {
      _wake.wait_until(lock, *next);
    } else {
      _wake.wait(lock);
    }
  }
}

void SQLitePassTimer::_beforeFork() {
  // Waits for a sweep under way: its thread may hold the library's mutexes
  // (its memory's, its files' locks) while it closes a handle.
  SQLitePassTimer *timer = _current.load(std::memory_order_acquire);
  if (timer != nullptr) {
    timer->_mutex.lock();
  }
  _forkLocked.store(timer, std::memory_order_release);
}

void SQLitePassTimer::_afterForkInParent() {
  if (SQLitePassTimer *timer = _forkLocked.exchange(nullptr, std::memory_order_acq_rel)) {
    timer->_mutex.unlock();
  }
}

void SQLitePassTimer::_afterForkInChild() {
  // The parent's timer has no thread here, and its passes are the parent's
  // connections': left as they are, reachable from the next timer.
  _forkLocked.store(nullptr, std::memory_order_release);
  SQLitePassTimer *left = _current.exchange(nullptr, std::memory_order_acq_rel);
  if (left != nullptr) {
    auto *made = new SQLitePassTimer(Token{});
    made->_left = left;
    _current.store(made, std::memory_order_release);
  }
}

} // namespace Tavik
