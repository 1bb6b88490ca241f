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
// - in WAL, a pass reads in the snapshot its handle began in; no writer
//   waits for it, but the commits made since are kept in the log (neither
//   copied back by checkpoints nor written over once the log starts again):
//   a pass that sees the log grown by LogGrowthLimit since it began holds
//   others back.
// In the rollback journal modes a pass is let go for a writer only once it
// has been held for HoldShare times what its opening cost (the read that
// opened it, with its wait for the file and its walk along the row to its
// offset), and HoldLeast at least (a first opening waited for no writer, and
// the next one waits for a whole commit): holdUntil. So a reader that never
// pauses reads for at least HoldShare / (HoldShare + 1) of the time beside
// writers that commit however often, and a writer waits for a pass no
// longer than HoldShare times the pass's reopening. While its reader pauses
// (no read for PauseLimit), a pass lets a waiting writer go at once, as
// ever: its reader waits for nothing meanwhile. In WAL no hold applies: a
// pass lets go once the log has grown by LogGrowthLimit since it began,
// however long it was held (its reopening costs the reader a walk, not the
// writers a wait), and while its reader pauses once any commit went to the
// log since (so that the log can start over meanwhile).
struct SQLitePassWatch {
  enum class Mode : int { None = 0, Reserved = 1, Log = 2 };

  Mode mode = Mode::None;
  // Log: the index header's last frame and first salt before the handle
  // opened.
  uint32_t logFrames = 0;
  uint32_t logSalt = 0;
  // Reserved: the descriptor of the library's own file, when known (-1).
  int descriptor = -1;
  // When the owner last looked.
  std::chrono::steady_clock::time_point looked{};
  // Until when no waiting writer ends the pass (see above); unset in WAL.
  std::chrono::steady_clock::time_point holdUntil{};

  static constexpr int HoldShare = 2;
  static constexpr std::chrono::milliseconds HoldLeast{20};
  static constexpr std::chrono::milliseconds PauseLimit{1};
  // Whether holdUntil still keeps a waiting writer out at now, for a pass
  // whose reader last read at lastRead.
  static bool holds(std::chrono::steady_clock::time_point holdUntil,
                    std::chrono::steady_clock::time_point lastRead,
                    std::chrono::steady_clock::time_point now) {
    return now < holdUntil && now - lastRead < PauseLimit;
  }
  static constexpr uint64_t LogGrowthLimit = uint64_t(1) << 20;

  // The watch for the connection, from its journal mode: on its owner's
  // thread, inside a call, while the file is open.
  static SQLitePassWatch of(SQLite &sqlite);
  // The same watch for a new pass of the same connection.
  SQLitePassWatch again() const;
  // Before the pass's handle opens (so its snapshot is no older than what
  // this records), on its owner's thread.
  void renew(sqlite3 *db);
  // Once a read opened the pass's handle: it began at began and ends now.
  void opened(std::chrono::steady_clock::time_point began);
  // Before a pass opens, holding no snapshot, on its owner's thread inside a
  // call: in WAL, once the log holds LogCopyBackAt frames or more (the
  // writers' checkpoints never reached its end), copies it back into the
  // file and starts it over, without waiting for anyone
  // (SQLite::copyLogBackWithoutWaiting). A reader that never pauses
  // otherwise always holds a snapshot behind the log's end, or reads the
  // file itself while checkpoints wait for it: the log never starts over,
  // and grows for as long as the reading goes on.
  void copyLogBack(SQLite &sqlite) const;
  // The frames at which a commit checkpoints the log by default.
  static constexpr uint32_t LogCopyBackAt = 1000;
  // Whether the pass keeps another connection waiting now (holdUntil
  // aside). Takes the connection's library mutex (recursive: a caller may
  // hold it already).
  // paused: its reader pauses (no read for PauseLimit); then in WAL any
  // commit since the pass began holds others.
  bool holdsOthers(sqlite3 *db, bool paused = false) const;
  // As holdsOthers, on the owner's thread at a read, but looks once a
  // LookPeriod at most (the look costs a system call in the rollback
  // journal modes; a pass of small pieces reads many times as often), and
  // never while holdUntil holds (holds).
  bool holdsOthersAtRead(sqlite3 *db, std::chrono::steady_clock::time_point lastRead);
  static constexpr std::chrono::microseconds LookPeriod{500};
  static bool holdsOthers(sqlite3 *db, Mode mode, uint32_t logFrames, uint32_t logSalt, int descriptor,
                          bool paused);

private:
  static Mode modeOf(SQLite &sqlite);
};

} // namespace Tavik
