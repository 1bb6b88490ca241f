#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// How a server's process shows that it runs to every process that can lock
// the same database file: one of another PID namespace, of a container
// started again (whose pids and namespace numbers may be taken again), or of
// another host on a shared volume whose file system passes locks on. The
// process holds a read lock on one byte of the file, at an offset chosen at
// random from [Base, Base + Span), far past any page the file can have and
// past the bytes that SQLite locks. The lock is an open file description's
// (F_OFD_SETLK), so the kernel lets it go when the process ends, however it
// ends, and nothing the process's SQLite connections do touches it.
//
// The description stays open while a connection of the process has the
// file open: closing any descriptor of the file would let go the POSIX
// locks that the process's SQLite connections hold on it. It is closed (and
// the byte let go) when the process's last connection to the file closes
// (letGo), unless another descriptor of the process still refers to the
// file; and one of a file removed that nothing else of the process has open
// is closed when another file is first met, so that its space goes back to
// the file system. A forked child closes its copies at the fork
// (it inherits none of its parent's POSIX locks), so that it never keeps its
// parent's byte held after the parent has gone (a fork waits for another
// thread's opening of a description to be entered, so that the child has
// none its table misses); it takes a byte of its own when it serves. A file system that takes no such locks
// (EINVAL, ENOLCK, ...) leaves hold() at 0 and state() at Unknown. Thread-safe.
class PeerServerLock {
public:
  PeerServerLock() = delete;

  static constexpr int64_t Base = int64_t(1) << 48;
  static constexpr int64_t Span = int64_t(1) << 40;

  // Whether offset can be a byte that hold() answers.
  static bool isOffset(int64_t offset) { return offset >= Base && offset - Base < Span; }

  // The byte of the file at path that this process holds, taken at the first
  // call for that file (a byte that no other process held then); 0 when
  // there is no such file, or its file system takes no lock.
  static int64_t hold(const std::string &path);

  // Once no connection of this process has the file (device, inode) open:
  // closes its description, which lets its byte go, unless another
  // descriptor of this process refers to the file (whose POSIX locks the
  // close would let go). A later hold() takes a byte anew.
  static void letGo(uint64_t device, uint64_t inode);

  enum class State { Held, Free, Unknown };
  // Whether a process holds the byte offset of the file at path: Held for
  // this process's own byte; Unknown when the offset is no byte of hold()'s
  // or the file cannot be tested.
  static State state(const std::string &path, int64_t offset);
};

} // namespace Tavik
