#pragma once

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
class PeerServerProcess {
public:
  std::string host;
  std::string boot;
  int64_t pidNamespace = 0;
  int64_t process = 0;
  int64_t started = 0;

  // This process.
  static PeerServerProcess current();
  // Whether this process can tell about processes listed as other's: its own
  // boot and namespace are known, and its /proc is its namespace's.
  bool canJudge() const { return !boot.empty() && pidNamespace != 0; }
  // Whether the process of other, of this one's host, boot and namespace,
  // runs still: its pid is there and, where both are known, started when
  // other says.
  bool runs(const PeerServerProcess &other) const;
  // The start time of process pid of this namespace; nothing when unknown.
  static std::optional<int64_t> startTimeOf(int64_t pid);
};

} // namespace Tavik
