#pragma once

#include "Tavik_Cxx20Check.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace Tavik {

// What makes a fork wait for the calls under way on one connection (see
// SQLite): held by the thread that uses the connection, for each statement
// and blob handle from its preparation to its end, for each of the
// connection's own operations, and across a transaction that the storage
// layer begins and ends within one operation. Recursive for the thread that
// holds it. A transaction that the connection's user holds open between its
// calls does not hold it: a fork never waits for a user.
//
// It belongs to the process that made it: in a child forked after, holding
// and letting go do nothing (the connection is the parent's and refuses the
// child before the library is called; a copy held by a thread of the parent
// at the fork is never waited for).
class SQLiteCallLock {
public:
  SQLiteCallLock();
  SQLiteCallLock(const SQLiteCallLock &) = delete;
  SQLiteCallLock &operator=(const SQLiteCallLock &) = delete;

  // The lock of the connection whose handle is db, kept by the handle; null
  // for a handle that keeps none.
  static std::shared_ptr<SQLiteCallLock> of(sqlite3 *db);
  // Keeps lock with db, for of(db); until the handle is closed.
  static void keep(sqlite3 *db, const std::shared_ptr<SQLiteCallLock> &lock);

  // Waits while another thread holds the lock; counts this thread's holds.
  void enter();
  void leave();
  bool isHeldByThisThread() const;
  // The sleep of a call that waits until another connection (of any
  // process) lets go of the file's lock (the busy handler, a blob handle's
  // wait), on the connection db of this lock, from the thread that holds it.
  // A connection that holds no lock of the file meanwhile (no transaction
  // under way) lends its call lock for the sleep: a fork then takes it and
  // goes on (the connection is left to the parent, its child may open the
  // file: isLent), and the call goes on once the fork is over. One that
  // holds a lock of the file marks the call until its end (the outermost
  // leave): a fork waits for it no longer than the call itself waits (its
  // busy time-out), and past that leaves its connection in use at the fork
  // (waitsOnOthers).
  void sleepWaitingOnOthers(sqlite3 *db);
  bool waitsOnOthers() const { return _waitsOnOthers.load(std::memory_order_acquire); }
  // Read by a fork that holds the lock: whether its holder lent it, and
  // whether its file kept its journal in a write-ahead log then.
  bool isLent() const { return _lent.load(std::memory_order_acquire); }
  bool isLentInLog() const { return _lentInLog.load(std::memory_order_acquire); }
  int64_t makerPid() const { return _makerPid; }

  // The fork's side, in the process that made the lock: takes the lock for
  // the fork unless deadline passes first (false then); never recursive.
  bool enterForFork(std::chrono::steady_clock::time_point deadline);
  // Lets go of what enterForFork took, in the parent or in the child.
  void leaveForFork();
  // In a child, from the fork's child handler (only one thread runs): the
  // lock becomes the child's, for a connection whose copy is the child's own.
  void adoptInChild(int64_t pid) { _makerPid = pid; }

private:
  std::timed_mutex _mutex;
  std::atomic<std::thread::id> _owner{};
  std::atomic<bool> _waitsOnOthers{false};
  std::atomic<bool> _lent{false};
  std::atomic<bool> _lentInLog{false};
  uint64_t _depth = 0;
  int64_t _makerPid;
};

} // namespace Tavik
