#pragma once

#include "Tavik_Cxx20Check.h"

#include <chrono>
#include <cstdint>

struct sqlite3;

namespace Tavik {

class SQLite;

// What a pass of reads kept between calls (SQLite::keepReader) watches on its
// file, so that it lets go as soon as it keeps another connection waiting, of
// this process or of any other:
// - in the rollback journal modes, a writer's commit locks the file's pending
//   byte and waits until every reader's shared lock has gone: a pass that
//   sees another process hold that byte for writing holds others back (a
//   writer of this process ends the passes itself, from its busy handler);
//   where the file's descriptor is not known, a pass that sees the reserved
//   lock held (from a writer's first change to its commit, as the library's
//   own lock check tells) holds others back;
// - in WAL, a pass reads in the snapshot its handle began in; once another
//   connection has committed since, the pass keeps checkpoints from copying
//   that commit back and the log from starting again: a pass that sees the
//   log's transaction counter moved on holds others back.
struct SQLitePassWatch {
  enum class Mode : int { None = 0, Reserved = 1, Log = 2 };

  Mode mode = Mode::None;
  // Log: the index header's transaction counter before the handle opened.
  uint32_t logChange = 0;
  // Reserved: the descriptor of the library's own file, when known (-1).
  int descriptor = -1;
  // When the owner last looked.
  std::chrono::steady_clock::time_point looked{};

  // The watch for the connection, from its journal mode: on its owner's
  // thread, inside a call, while the file is open.
  static SQLitePassWatch of(SQLite &sqlite);
  // The same watch for a new pass of the same connection.
  SQLitePassWatch again() const;
  // Before the pass's handle opens (so its snapshot is no older than what
  // this records), on its owner's thread.
  void renew(sqlite3 *db);
  // Whether the pass keeps another connection waiting now. Takes the
  // connection's library mutex (recursive: a caller may hold it already).
  bool holdsOthers(sqlite3 *db) const;
  // As holdsOthers, on the owner's thread at a read, but looks once a
  // LookPeriod at most (the look costs a system call in the rollback
  // journal modes; a pass of small pieces reads many times as often).
  bool holdsOthersAtRead(sqlite3 *db);
  static constexpr std::chrono::microseconds LookPeriod{500};
  static bool holdsOthers(sqlite3 *db, Mode mode, uint32_t logChange, int descriptor);

private:
  static Mode modeOf(SQLite &sqlite);
};

} // namespace Tavik
