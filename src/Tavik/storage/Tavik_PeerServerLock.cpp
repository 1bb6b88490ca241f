#include "Tavik_PeerServerLock.h"

#include "Tavik_ForkHandlers.h"
#include "Tavik_ProcessLocalMutex.h"
#include "Tavik_SQLite.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavik {

namespace {

// One open description per file (device and inode), closed in the process
// that opened it only once nothing can reach the file (see
// peerServerLockLetGoOfRemoved). A fixed table, so that the fork handler
// reads no memory that another thread of the parent may have been changing.
struct PeerServerLockFile {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t offset = 0; // the byte held; 0 before hold(), -1 when none can be
  std::atomic<int> descriptor{-1};
};

constexpr size_t PeerServerLockFiles = 64;

struct PeerServerLockTable {
  ProcessLocalMutex<std::mutex> mutex;
  // Held while a descriptor is opened and entered, or taken out and closed,
  // and across a fork, so that a child has a copy of no descriptor but those
  // its table names: one it kept would hold the byte that its parent locks
  // next for as long as the child lives.
  std::mutex opening;
  std::array<PeerServerLockFile, PeerServerLockFiles> files;
  std::atomic<size_t> used{0};
};

PeerServerLockTable &peerServerLockTable();

void peerServerLockForking() { peerServerLockTable().opening.lock(); }

void peerServerLockForkedParent() { peerServerLockTable().opening.unlock(); }

// The child's copies are its parent's lock: it closes them before it runs
// anything else (close is all it calls, and it holds no POSIX lock yet).
void peerServerLockForkedChild() {
  PeerServerLockTable &table = peerServerLockTable();
  table.used.store(0);
  for (PeerServerLockFile &file : table.files) {
    const int descriptor = file.descriptor.exchange(-1);
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    file.offset = 0;
  }
  table.opening.unlock();
}

PeerServerLockTable &peerServerLockTable() {
  static PeerServerLockTable table;
  static const bool registered =
      ForkHandlers::add(ForkHandlers::Stage::PeerServerFiles, peerServerLockForking,
                        peerServerLockForkedParent, peerServerLockForkedChild);
  (void)registered;
  return table;
}

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool peerServerLockTableAtLoad = (peerServerLockTable(), true);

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

// Whether a descriptor of this process other than ours refers to the file;
// true when /proc cannot tell.
bool peerServerLockOpenElsewhere(int ours, dev_t device, ino_t inode) {
  DIR *folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) {
    return true;
  }
  bool found = false;
  while (const struct dirent *entry = ::readdir(folder)) {
    char *end = nullptr;
    const long descriptor = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || descriptor == ours || descriptor == ::dirfd(folder)) {
      continue;
    }
    struct stat info {};
    if (::fstat(static_cast<int>(descriptor), &info) == 0 && info.st_dev == device && info.st_ino == inode) {
      found = true;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

// Closes the descriptors of files that no name reaches any more and that
// nothing else of the process has open: no connection of the process holds
// a lock on them then, and no opening by name can reach them again, so their
// space goes back to the file system.
void peerServerLockLetGoOfRemoved(PeerServerLockTable &table) {
  const size_t used = table.used.load();
  for (size_t index = 0; index < used; ++index) {
    PeerServerLockFile &file = table.files[index];
    const int descriptor = file.descriptor.load();
    struct stat info {};
    if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && info.st_nlink == 0 &&
        !peerServerLockOpenElsewhere(descriptor, info.st_dev, info.st_ino)) {
      std::lock_guard<std::mutex> opening(table.opening);
      file.descriptor.store(-1);
      ::close(descriptor);
    }
  }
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
  peerServerLockLetGoOfRemoved(table);
  size_t slot = 0;
  while (slot < used && table.files[slot].descriptor.load() >= 0) {
    ++slot;
  }
  if (slot == PeerServerLockFiles) {
    return nullptr;
  }
  std::lock_guard<std::mutex> opening(table.opening);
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
  // this descriptor stays open while the file has a name.
  PeerServerLockFile &file = table.files[slot];
  file.device = opened.st_dev;
  file.inode = opened.st_ino;
  file.offset = 0;
  file.descriptor.store(descriptor);
  if (slot == used) {
    table.used.store(used + 1);
  }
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

void PeerServerLock::letGo(uint64_t device, uint64_t inode) {
  PeerServerLockTable &table = peerServerLockTable();
  std::lock_guard<std::mutex> guard(table.mutex.get());
  const size_t used = table.used.load();
  for (size_t index = 0; index < used; ++index) {
    PeerServerLockFile &file = table.files[index];
    const int descriptor = file.descriptor.load();
    if (descriptor < 0 || static_cast<uint64_t>(file.device) != device ||
        static_cast<uint64_t>(file.inode) != inode) {
      continue;
    }
    if (!peerServerLockOpenElsewhere(descriptor, file.device, file.inode)) {
      std::lock_guard<std::mutex> opening(table.opening);
      file.descriptor.store(-1);
      file.offset = 0;
      ::close(descriptor);
    }
    return;
  }
}

PeerServerLock::State PeerServerLock::state(const std::string &path, int64_t offset) {
  if (!isOffset(offset)) {
    return State::Unknown;
  }
  PeerServerLockTable &table = peerServerLockTable();
  // Tested under the mutex, so that no other thread closes the descriptor
  // meanwhile.
  std::lock_guard<std::mutex> guard(table.mutex.get());
  PeerServerLockFile *file = peerServerLockFile(table, path);
  if (file == nullptr) {
    return State::Unknown;
  }
  if (file->offset == offset) {
    return State::Held;
  }
  bool held = false;
  if (peerServerLockProbe(file->descriptor.load(), offset, held) != 0) {
    return State::Unknown;
  }
  return held ? State::Held : State::Free;
}

} // namespace Tavik
