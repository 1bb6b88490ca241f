#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tavik {

// Who a server's process is, as the list of peers' streams records it: the
// host's name, the boot of its system (/proc/sys/kernel/random/boot_id), its
// PID namespace (the inode of /proc/self/ns/pid), its pid there and its start
// time (field 22 of /proc/<pid>/stat, in clock ticks since the boot). Hosts of
// the same name (containers that share the host's name, machines named
// alike) differ in boot or namespace; a pid taken again by another process
// differs in start time. An empty boot or a namespace of 0 means unknown.
// Processes of this build also hold a byte of the database file locked while
// they run (PeerServerLock), which tells of them in any namespace, boot or
// host that shares the file's locks; listings of earlier builds name none.
class PeerServerProcess {
public:
  std::string host;
  std::string boot;
  int64_t pidNamespace = 0;
  int64_t process = 0;
  int64_t started = 0;
  // The byte of the file it holds (PeerServerLock::hold); 0 for none.
  int64_t lockOffset = 0;

  // This process.
  static PeerServerProcess current();
  // Whether this process can tell about processes listed as other's: its own
  // boot and namespace are known, and its /proc is its namespace's.
  bool canJudge() const { return !boot.empty() && pidNamespace != 0; }
  // Whether the process of other, of this one's host, boot and namespace,
  // runs still: its pid is there and, where both are known, started when
  // other says.
  bool runs(const PeerServerProcess &other) const;
  // Whether the server process listed for the file at path has gone, as far
  // as this process can tell: one of this host, boot and namespace by its pid
  // and start time (runs), when this process can judge; any other by its
  // byte, when it names one that the file system can test and nobody holds.
  // Every other one is taken to run: a listing of an earlier build (no byte)
  // of another namespace, boot or host, or one whose byte cannot be tested.
  bool departed(const PeerServerProcess &listed, const std::string &path) const;
  // The start time of process pid of this namespace; nothing when unknown.
  static std::optional<int64_t> startTimeOf(int64_t pid);
};

} // namespace Tavik
