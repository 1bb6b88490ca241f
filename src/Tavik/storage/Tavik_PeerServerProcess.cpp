#include "Tavik_PeerServerProcess.h"

#include "Tavik_PeerServerLock.h"
#include "Tavik_Socket.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavik {

namespace {

// The fields of /proc/<which>/stat from the third on (state, ppid, ...),
// after the name in parentheses, which may hold blanks and parentheses.
std::optional<std::string> peerServerStatFields(const std::string &which) {
  std::ifstream file("/proc/" + which + "/stat");
  std::string line;
  if (!file || !std::getline(file, line)) {
    return std::nullopt;
  }
  const size_t end = line.rfind(')');
  if (end == std::string::npos) {
    return std::nullopt;
  }
  return line.substr(end + 1);
}

std::optional<int64_t> peerServerStartTime(const std::string &which) {
  const std::optional<std::string> fields = peerServerStatFields(which);
  if (!fields) {
    return std::nullopt;
  }
  std::istringstream in(*fields);
  std::string field;
  for (int number = 3; number <= 22; ++number) {
    if (!(in >> field)) {
      return std::nullopt;
    }
  }
  try {
    return static_cast<int64_t>(std::stoll(field));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// The pid that /proc shows as this process's: another than getpid() when
// the /proc mounted here is of another PID namespace.
int64_t peerServerProcPid() {
  std::ifstream file("/proc/self/stat");
  int64_t pid = 0;
  file >> pid;
  return file ? pid : 0;
}

} // namespace

PeerServerProcess PeerServerProcess::current() {
  PeerServerProcess self;
  self.host = Socket::hostname();
  self.process = static_cast<int64_t>(::getpid());
  std::ifstream boot("/proc/sys/kernel/random/boot_id");
  std::getline(boot, self.boot);
  struct stat info {};
  if (peerServerProcPid() == self.process && ::stat("/proc/self/ns/pid", &info) == 0) {
    self.pidNamespace = static_cast<int64_t>(info.st_ino);
    self.started = startTimeOf(self.process).value_or(0);
  }
  return self;
}

std::optional<int64_t> PeerServerProcess::startTimeOf(int64_t pid) {
  return peerServerStartTime(std::to_string(pid));
}

bool PeerServerProcess::runs(const PeerServerProcess &other) const {
  if (other.process <= 0) {
    return false;
  }
  if (other.process == process) {
    return other.started == 0 || started == 0 || other.started == started;
  }
  // A process that runs but is not this user's answers EPERM.
  if (::kill(static_cast<pid_t>(other.process), 0) != 0 && errno != EPERM) {
    return false;
  }
  if (other.started == 0) {
    return true;
  }
  const std::optional<int64_t> now = startTimeOf(other.process);
  return !now || *now == other.started;
}

bool PeerServerProcess::departed(const PeerServerProcess &listed, const std::string &path) const {
  if (canJudge() && listed.host == host && listed.boot == boot && listed.pidNamespace == pidNamespace) {
    return !runs(listed);
  }
  return PeerServerLock::state(path, listed.lockOffset) == PeerServerLock::State::Free;
}

} // namespace Tavik
