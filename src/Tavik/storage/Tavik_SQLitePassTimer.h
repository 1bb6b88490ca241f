#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_SQLite.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace Tavik {

struct SQLitePassSlot;

// Ends the passes of reads that connections keep (SQLite::keepReader) once no
// read has gone on with them for IdleLimit. A kept pass holds an open blob
// handle, and with it a read transaction on the file: in the rollback journal
// modes its shared lock keeps every other connection and process from
// committing, in WAL it keeps checkpoints from completing. So however long its
// owner leaves it (a program that reads a header and goes on with other work),
// a pass holds the file for IdleLimit at most after its last read; and once
// it has been held long enough to pay for its reopening (its watch's
// holdUntil), no longer while another connection of this process waits for
// the file's lock (endPassesOn, from the busy handler), and for WatchPeriod
// at most while a writer of any process waits for it (SQLitePassWatch).
//
// One timer per process, with one thread of its own that makes no calls into
// Python; both are made with the first pass kept and never destroyed, so that
// nothing the thread touches goes in static destruction and exit never waits
// for it. A pass is ended under the timer's mutex and the library's mutex of
// its connection, the latter only taken when free: never while the owner is
// inside a call of the library on that connection. A pass its owner took back
// (take) is the owner's alone until it keeps it again; its owner takes and
// keeps it under the connection's call lock, so that a fork, which holds that
// lock and this timer's mutex, ends every pass kept in a slot itself
// (SQLite::forkPrepare) and finds none in its owner's hands.
//
// A child made by fork starts without a timer: the parent's thread did not
// follow it, and the parent's timer, with the passes of the parent's
// connections, is left untouched; the child's first kept pass makes its own.
// A fork waits for a sweep under way, so that the timer's thread holds none of
// the library's mutexes in the child. The fork handlers are SQLite's, which
// call the timer's (forkPrepare and the rest) at their place among the
// locks they take: the passes are kept by SQLite's connections, whose first
// opening registers those handlers before any timer is made.
class SQLitePassTimer {
  struct Token {
    explicit Token() = default;
  };

public:
  // How long a pass outlives its last read, at most (give or take the
  // scheduler): the time a server also gives a quiet peer.
  static constexpr std::chrono::milliseconds IdleLimit{20};
  // How often the timer looks whether a pass keeps a writer waiting
  // (SQLitePassWatch), while one is kept.
  static constexpr std::chrono::milliseconds WatchPeriod{1};

  explicit SQLitePassTimer(Token);
  SQLitePassTimer(const SQLitePassTimer &) = delete;
  SQLitePassTimer &operator=(const SQLitePassTimer &) = delete;

  // This process's timer, made at the first call.
  static SQLitePassTimer &Instance();
  // This process's timer, or null while none was made: what only takes or
  // ends passes needs none.
  static SQLitePassTimer *existing();

  // The slot of owner's connection db, where its owner keeps its pass and
  // this timer ends it; null when the timer's thread cannot start (then the
  // owner keeps no pass). Valid until forget(owner).
  SQLitePassSlot *enlist(const SQLite *owner, sqlite3 *db);
  void forget(const SQLite *owner);
  // Keeps reader in slot until its owner takes it back or the pass has been
  // idle for IdleLimit since reader->lastRead. Neither takes the mutex: the
  // reads in pieces keep and take their pass at every piece.
  void keep(SQLitePassSlot &slot, std::unique_ptr<SQLite::KeptRead> reader);
  // The pass kept in slot, or null (none kept, or ended).
  static std::unique_ptr<SQLite::KeptRead> take(SQLitePassSlot &slot);
  // Ends every pass kept by another connection of this process on the file
  // of db (a file database), whose connection is not inside a call, once it
  // has been held past its holdUntil: db waits for the file's lock.
  void endPassesOn(sqlite3 *db);

  // The fork's side, called by SQLite's fork handlers. forkPrepare waits for
  // a sweep under way and holds the mutex until the fork is over: meanwhile
  // only take (from the forking thread) touches the slots. forkChild sets
  // the parent's timer aside, untouched.
  static void forkPrepare();
  static void forkParent();
  static void forkChild();

private:
  using Clock = std::chrono::steady_clock;

  void _run();
  // Ends the pass in slot unless its connection is inside a call; true when
  // it did (or found none).
  static bool _end(SQLitePassSlot &slot);
  // Ends the pass in slot when it keeps a writer waiting, unless its
  // connection is inside a call; true when it ended it. waiting: a writer
  // of this process waits for the file (its busy handler), which the watch
  // cannot see: then the pass ends once held past its holdUntil.
  static bool _endIfHolding(SQLitePassSlot &slot, bool waiting = false);
  bool _startThread();

  std::mutex _mutex;
  std::condition_variable _wake;
  bool _started = false;
  // The thread may wait without a deadline: set before each look at the
  // slots, so that a pass kept that the look missed wakes it.
  std::atomic<bool> _idle{true};
  std::unordered_map<const SQLite *, std::unique_ptr<SQLitePassSlot>> _slots;
  // The timer left by the fork before the one that left this one.
  SQLitePassTimer *_left = nullptr;

  static std::atomic<SQLitePassTimer *> _current;
  static std::atomic<SQLitePassTimer *> _forkLocked;
  // The timers of parents that forks left in this process, kept reachable.
  static std::atomic<SQLitePassTimer *> _leftByFork;
};

// One connection's place for its kept pass, shared by its owner and the
// timer: whoever takes the reader out of it owns it.
struct SQLitePassSlot {
  sqlite3 *db = nullptr;
  std::string file; // the library's full name of the file; empty in memory
  std::atomic<SQLite::KeptRead *> reader{nullptr};
  // The kept reader's lastRead, in steady clock ticks.
  std::atomic<int64_t> lastRead{0};
  // The kept reader's watch, in its parts.
  std::atomic<int> watchMode{0};
  std::atomic<uint32_t> logFrames{0};
  std::atomic<uint32_t> logSalt{0};
  std::atomic<int> descriptor{-1};
  // Its holdUntil, in steady clock ticks.
  std::atomic<int64_t> holdUntil{0};

  SQLitePassSlot() = default;
  SQLitePassSlot(const SQLitePassSlot &) = delete;
  SQLitePassSlot &operator=(const SQLitePassSlot &) = delete;
  ~SQLitePassSlot() { delete reader.load(); }
};

} // namespace Tavik
