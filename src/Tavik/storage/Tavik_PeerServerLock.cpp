#include "Tavik_PeerServerLock.h"

#include "Tavik_ProcessLocalMutex.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavik {

namespace {

// One open description per file (device and inode), never closed in the
// process that opened it. A fixed table, so that the fork handler reads no
// memory that another thread of the parent may have been changing.
struct PeerServerLockFile {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t offset = 0; // the byte held; 0 before hold(), -1 when none can be
  std::atomic<int> descriptor{-1};
};

constexpr size_t PeerServerLockFiles = 64;

struct PeerServerLockTable {
  ProcessLocalMutex<std::mutex> mutex;
  std::array<PeerServerLockFile, PeerServerLockFiles> files;
  std::atomic<size_t> used{0};
};

PeerServerLockTable &peerServerLockTable();

// The child's copies are its parent's lock: it closes them before it runs
// anything else (close is all it calls, and it holds no POSIX lock yet).
void peerServerLockForked() {
  PeerServerLockTable &table = peerServerLockTable();
  const size_t used = table.used.exchange(0);
  for (size_t index = 0; index < used && index < PeerServerLockFiles; ++index) {
    const int descriptor = table.files[index].descriptor.exchange(-1);
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    table.files[index].offset = 0;
  }
}

PeerServerLockTable &peerServerLockTable() {
  static PeerServerLockTable table;
  static const bool registered = pthread_atfork(nullptr, nullptr, peerServerLockForked) == 0;
  (void)registered;
  return table;
}

// Whether a process other than this one holds a lock on the byte: true,
// false, or errno's value when the file cannot be tested.
int peerServerLockProbe(int descriptor, int64_t offset, bool &held) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = 1;
  if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0) {
    return errno != 0 ? errno : EINVAL;
  }
  held = lock.l_type != F_UNLCK;
  return 0;
}

// The table's entry for the file at path, opened for it when open; null
// when there is none. The caller holds the table's mutex.
PeerServerLockFile *peerServerLockFile(PeerServerLockTable &table, const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return nullptr;
  }
  const size_t used = table.used.load();
  for (size_t index = 0; index < used; ++index) {
    PeerServerLockFile &file = table.files[index];
    if (file.device == info.st_dev && file.inode == info.st_ino && file.descriptor.load() >= 0) {
      return &file;
    }
  }
  if (used == PeerServerLockFiles) {
    return nullptr;
  }
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    // no database file: closing it lets go no lock of a connection
    ::close(descriptor);
    return nullptr;
  }
  // The file itself from now on, even if path names another one meanwhile:
  // this descriptor is never closed.
  PeerServerLockFile &file = table.files[used];
  file.device = opened.st_dev;
  file.inode = opened.st_ino;
  file.offset = 0;
  file.descriptor.store(descriptor);
  table.used.store(used + 1);
  return &file;
}

} // namespace

int64_t PeerServerLock::hold(const std::string &path) {
  PeerServerLockTable &table = peerServerLockTable();
  std::lock_guard<std::mutex> guard(table.mutex.get());
  PeerServerLockFile *file = peerServerLockFile(table, path);
  if (file == nullptr) {
    return 0;
  }
  if (file->offset != 0) {
    return file->offset > 0 ? file->offset : 0;
  }
  file->offset = -1;
  std::random_device device;
  std::uniform_int_distribution<int64_t> pick(0, Span - 1);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int64_t offset = Base + pick(device);
    bool held = false;
    if (peerServerLockProbe(file->descriptor.load(), offset, held) != 0) {
      break;
    }
    if (held) {
      continue;
    }
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    if (::fcntl(file->descriptor.load(), F_OFD_SETLK, &lock) == 0) {
      file->offset = offset;
      break;
    }
    if (errno != EAGAIN && errno != EACCES) {
      break;
    }
  }
  return file->offset > 0 ? file->offset : 0;
}

PeerServerLock::State PeerServerLock::state(const std::string &path, int64_t offset) {
  if (!isOffset(offset)) {
    return State::Unknown;
  }
  int descriptor = -1;
  {
    PeerServerLockTable &table = peerServerLockTable();
    std::lock_guard<std::mutex> guard(table.mutex.get());
    PeerServerLockFile *file = peerServerLockFile(table, path);
    if (file == nullptr) {
      return State::Unknown;
    }
    if (file->offset == offset) {
      return State::Held;
    }
    descriptor = file->descriptor.load();
  }
  // Tested without the mutex (a network file system answers in its own
  // time); only a fork closes the descriptor, and then in the child.
  bool held = false;
  if (peerServerLockProbe(descriptor, offset, held) != 0) {
    return State::Unknown;
  }
  return held ? State::Held : State::Free;
}

} // namespace Tavik
