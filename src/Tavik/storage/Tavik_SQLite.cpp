#include "Tavik_SQLite.h"

#include "Tavik_Error.h"
#include "Tavik_ForkHandlers.h"
#include "Tavik_PeerServerLock.h"
#include "Tavik_ProcessHelper.h"
#include "Tavik_SQLiteCallHold.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLitePassTimer.h"
#include "Tavik_SQLiteStatement.h"
#include "Tavik_StringHelper.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavik {

const std::string SQLite::Component = "Tavik.SQLite";

namespace {

bool isWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool isWordChar(char c) { return isWordStart(c) || (c >= '0' && c <= '9'); }

// [A-Za-z_][A-Za-z0-9_]*
bool isWord(const std::string &text) {
  return !text.empty() && isWordStart(text[0]) && std::all_of(text.begin(), text.end(), isWordChar);
}

// A pragma's name, optionally preceded by a schema name and ".".
bool isPragmaName(const std::string &text) {
  size_t dot = text.find('.');
  if (dot == std::string::npos) {
    return isWord(text);
  }
  return isWord(text.substr(0, dot)) && isWord(text.substr(dot + 1));
}

// An integer, a bare word, or a single-quoted literal whose inner quotes are
// doubled: nothing that could end the statement or start another.
bool isPragmaValue(const std::string &text) {
  if (isWord(text)) {
    return true;
  }
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\0') {
        return false;
      }
      if (text[i] == '\'') {
        if (i + 2 >= text.size() || text[i + 1] != '\'') {
          return false;
        }
        ++i;
      }
    }
    return true;
  }
  size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  return text.size() > start && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
}

// The open connections of this process and those copied from its parent,
// for a child to find what it inherited and for a fork to wait for their
// calls; and, from a fork's prepare handler to its parent or child handler,
// the call locks that the fork took and the connections that the forking
// thread itself was inside.
struct SQLiteOpened {
  std::mutex guard;
  std::vector<SQLite *> connections;
  std::vector<std::shared_ptr<SQLiteCallLock>> heldForFork;
  std::vector<SQLite *> inCallOfForker;
  // Those whose call under way waits for another connection's lock of the
  // file while it holds a lock of its own: the fork goes on without them,
  // and leaves them in use.
  std::vector<SQLite *> waitingAtFork;
  // Those whose call sleeps holding no lock of the file and lent the fork its
  // call lock: left to the parent.
  std::vector<SQLite *> lentAtFork;
  // When one of those is of a file in WAL: the child's handler tells the
  // parent's through it (by closing its end) that the child holds the log
  // open for itself (holdLogOpen), so that the parent's last close, which
  // may follow at once, never finds the log unused meanwhile.
  int logHeld[2] = {-1, -1};
};

// How long the parent's side of a fork waits for its child to hold a log
// open: the child's handler runs first thing in the child.
constexpr int SQLiteForkLogHeldWait = 2000; // ms

// How long a fork waits for the calls under way on the connections: longer
// than a call takes that waits for nobody. A call that is still under way
// then (a thread stalled inside it) leaves its connection in use at the
// fork, as if the fork had not waited. A call that sleeps until another
// connection lets go of the file (SQLiteCallLock::sleepWaitingOnOthers)
// either lends the fork its call lock (then the fork never waits for it) or
// holds a lock of the file meanwhile (a commit waiting for readers): then
// the fork waits for it as long as the call itself waits at most (its
// connection's busy time-out, and SQLiteForkGrace more), since a child
// forked beside it could never open the file, and goes on past that, leaving
// it in use. Python forks wait for such calls before the interpreter forks,
// with its lock let go (awaitCallsHoldingFiles), so that its other threads
// run meanwhile.
constexpr auto SQLiteForkWait = std::chrono::seconds(30);
constexpr auto SQLiteForkGrace = std::chrono::milliseconds(100);

// When a fork that began at start stops waiting for a call of connection
// that holds a lock of its file and waits for another connection.
std::chrono::steady_clock::time_point sqliteForkGraceOf(std::chrono::steady_clock::time_point start,
                                                        int busyTimeout) {
  return start + std::min<std::chrono::steady_clock::duration>(
                     SQLiteForkWait, std::chrono::milliseconds(std::max(0, busyTimeout)) + SQLiteForkGrace);
}
// How often a fork that waits for a call looks whether that call has begun
// to wait for another connection meanwhile.
constexpr auto SQLiteForkLook = std::chrono::milliseconds(1);

enum class SQLiteForkWaitEnd { Entered, WaitsOnOthers, TimedOut };

// Whether the fork goes on without the call under way on lock, which waits
// for another connection while it holds a lock of the file.
bool sqliteForkGoesOnWithout(const SQLiteCallLock &lock, std::chrono::steady_clock::time_point grace) {
  return lock.waitsOnOthers() && std::chrono::steady_clock::now() >= grace;
}

// The fork's wait for the call under way on lock, with nothing held.
SQLiteForkWaitEnd sqliteForkWaitFor(SQLiteCallLock &lock, std::chrono::steady_clock::time_point grace,
                                    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (sqliteForkGoesOnWithout(lock, grace)) {
      return SQLiteForkWaitEnd::WaitsOnOthers;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return SQLiteForkWaitEnd::TimedOut;
    }
    if (lock.enterForFork(std::min(deadline, now + SQLiteForkLook))) {
      return SQLiteForkWaitEnd::Entered;
    }
  }
}

// Whether the table below has been made (its fork handlers registered).
std::atomic<bool> sqliteOpenedMade{false};
// Whether this thread forks with the table's guard held (from the prepare
// handler on): the handlers that run after it find the calls waited for.
thread_local bool sqliteForkHeld = false;

SQLiteOpened &sqliteOpened() {
  // Never destroyed: connections may be released after the statics.
  static auto *opened = [] {
    auto *made = new SQLiteOpened;
    // The first stage of a fork: it waits for calls that may take the locks
    // of every later stage meanwhile.
    ForkHandlers::add(ForkHandlers::Stage::StorageCalls, SQLite::forkPrepare, SQLite::forkParent,
                      SQLite::forkChild);
    sqliteOpenedMade.store(true);
    return made;
  }();
  return *opened;
}

// Made as the library is loaded, while it runs one thread, so that no fork
// meets its making half done (a child would wait for it for ever).
const bool sqliteOpenedAtLoad = (sqliteOpened(), true);

// The library's process-wide mutexes that a child's new connection takes
// (randomness, the VFS list, the unix VFS's file records, allocation), in the
// order in which the library nests them, and the table above: held across
// the fork, so that the child's copies are free and whole.
constexpr int SQLiteForkMutexes[] = {SQLITE_MUTEX_STATIC_PRNG, SQLITE_MUTEX_STATIC_MAIN,
                                     SQLITE_MUTEX_STATIC_VFS1, SQLITE_MUTEX_STATIC_MEM};

void sqliteForkLeave() {
  sqliteForkHeld = false;
  for (auto it = std::rbegin(SQLiteForkMutexes); it != std::rend(SQLiteForkMutexes); ++it) {
    sqlite3_mutex_leave(sqlite3_mutex_alloc(*it));
  }
  auto &opened = sqliteOpened();
  for (const auto &lock : opened.heldForFork) {
    lock->leaveForFork();
  }
  opened.heldForFork.clear();
  opened.inCallOfForker.clear();
  opened.waitingAtFork.clear();
  opened.lentAtFork.clear();
  for (int &end : opened.logHeld) {
    if (end >= 0) {
      ::close(end);
      end = -1;
    }
  }
  opened.guard.unlock();
}

// The byte of a log's shared index that every process using it holds a
// shared lock on (the unix file layer's dead-man switch), and the bytes of a
// database file that a shared lock of the file locks for reading (past its
// pending and reserved bytes at 1 GiB).
constexpr off_t SQLiteLogIndexDeadManByte = 128;
constexpr off_t SQLiteFileSharedBytes = 0x40000000 + 2;
constexpr off_t SQLiteFileSharedSize = 510;

void sqliteForget(SQLite *connection) {
  auto &opened = sqliteOpened();
  std::lock_guard<std::mutex> lock(opened.guard);
  std::erase(opened.connections, connection);
}

} // namespace

SQLite::SQLite(Token, std::filesystem::path path) : _path(std::move(path)) {}

SQLite::~SQLite() {
  close();
  if (_openerPid != 0) {
    sqliteForget(this);
  }
}

std::shared_ptr<SQLite> SQLite::make(const std::filesystem::path &path) {
  return std::make_shared<SQLite>(Token{}, path);
}

bool SQLite::isSQLite3(const std::filesystem::path &path) {
  static const char header[16] = "SQLite format 3";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  char bytes[16];
  if (!file.read(bytes, sizeof(bytes))) {
    return false;
  }
  return std::memcmp(bytes, header, sizeof(header)) == 0;
}

void SQLite::create(bool inMemory) {
  openWith(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (inMemory ? SQLITE_OPEN_MEMORY : 0));
}

void SQLite::open(bool readOnly) { openWith(readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE); }

void SQLite::openWith(int flags) {
  if (_db != nullptr) {
    throw SQLiteErrors::alreadyOpened(Component);
  }
  const bool inMemory = (flags & SQLITE_OPEN_MEMORY) != 0;
  if (!inMemory) {
    retireInherited();
  }
  auto &opened = sqliteOpened();
  const int64_t pid = ProcessHelper::currentPid();
  {
    // What retireInherited and a fork read of every connection, under the
    // guard that they hold.
    std::lock_guard<std::mutex> lock(opened.guard);
    if (_openerPid == 0) {
      opened.connections.push_back(this);
    }
    if (_callLock == nullptr || _callLock->makerPid() != pid) {
      _callLock = std::make_shared<SQLiteCallLock>();
    }
    _openerPid = pid;
    _inMemory = inMemory;
    _device = 0;
    _inode = 0;
    _retired = false;
    _inUseAtFork = false;
    _leftAtFork = false;
    _leftInLog = false;
    _transactionHeld = false;
  }
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(_path.c_str(), &db, flags, nullptr);
  if (db != nullptr) {
    SQLiteCallLock::keep(db, _callLock);
  }
  struct stat status {};
  const bool found = rc == SQLITE_OK && !inMemory && ::stat(_path.c_str(), &status) == 0;
  {
    std::lock_guard<std::mutex> lock(opened.guard);
    _db = db;
    if (found) {
      _device = static_cast<uint64_t>(status.st_dev);
      _inode = static_cast<uint64_t>(status.st_ino);
    }
  }
  if (rc != SQLITE_OK) {
    std::string text = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
    throw SQLiteErrors::open(Component, _path, text);
  }
  setTransactionTimeoutInMilliSeconds(10000);
  _maxLength = std::stoull(getCompileOptions().at("MAX_LENGTH"));
  _pageSize = std::stoll(getPragma("PAGE_SIZE").at(0));
  _maxPageCount = std::stoll(getPragma("MAX_PAGE_COUNT").at(0));
}

void SQLite::close() {
  if (_openerPid == 0) {
    return; // never opened
  }
  {
    // Another thread of a child may retire this copy meanwhile (opening its
    // file): whichever comes first closes it, under the guard, and the other
    // finds it closed.
    std::lock_guard<std::mutex> lock(sqliteOpened().guard);
    if (_db == nullptr) {
      return;
    }
    if (openedByOtherProcess()) {
      // Idle at the fork, the copy is retired; otherwise the parent's
      // handle, statements and locks stay as they are, unused (the memory
      // is the child's own copy), and an opening of the file here is
      // refused.
      if (_leftAtFork) {
        // A thread of the parent is inside it: untouched, and the file is
        // the child's to open.
        _statements.clear();
        _db = nullptr;
        _retired = true;
      } else if (_inUseAtFork || !retire()) {
        _statements.clear();
        _db = nullptr;
        _retired = true;
        _inUseAtFork = true;
      }
      // Its slot is the parent's timer's, which the child never touches.
      _passSlot = nullptr;
      _passTimer = nullptr;
      return;
    }
  }
  SQLiteCallHold hold(_callLock);
  // An open handle would keep the library's connection busy.
  releaseReader();
  if (_passSlot != nullptr && _passTimer == SQLitePassTimer::existing()) {
    _passTimer->forget(this);
  }
  _passSlot = nullptr;
  _passTimer = nullptr;
  for (auto &[sql, kept] : _statements) {
    // A statement in use is finalised by its holder when it hands it back.
    if (!kept.taken) {
      sqlite3_finalize(kept.statement);
    }
  }
  _statements.clear();
  if (sqlite3_close_v2(_db) == SQLITE_BUSY) {
    std::cout << "SQL_BUSY: on close" << std::endl;
    return;
  }
  bool last = !_inMemory && _device != 0;
  {
    auto &opened = sqliteOpened();
    std::lock_guard<std::mutex> lock(opened.guard);
    _db = nullptr;
    for (const SQLite *connection : opened.connections) {
      last = last && !(connection->_db != nullptr && connection->_openerPid == _openerPid &&
                       connection->_device == _device && connection->_inode == _inode);
    }
  }
  if (last) {
    // The process's last connection to the file: a descriptor that served it
    // goes too, so that a file removed meanwhile gives its space back.
    PeerServerLock::letGo(_device, _inode);
  }
  if (_transactionHeld && _callLock->isHeldByThisThread()) {
    _transactionHeld = false;
    _callLock->leave();
  }
}

sqlite3_stmt *SQLite::takeStatement(const std::string &sql) {
  // The statement stays listed while it is out, so that handing it back
  // finds its place again.
  auto found = _statements.find(sql);
  if (found == _statements.end() || found->second.taken) {
    return nullptr;
  }
  found->second.taken = true;
  return found->second.statement;
}

void SQLite::releaseStatement(const std::string &sql, sqlite3_stmt *statement) {
  // A statement of a connection closed meanwhile, or a second one of the same
  // text, is not kept.
  if (_db != nullptr && sqlite3_db_handle(statement) == _db) {
    auto found = _statements.find(sql);
    if (found == _statements.end() || found->second.statement == statement) {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
      if (found == _statements.end()) {
        _statements.emplace(sql, KeptStatement{statement, false});
      } else {
        found->second.taken = false;
      }
      return;
    }
  }
  sqlite3_finalize(statement);
}

void SQLite::checkOpened(const std::string &component, const std::string &name) const {
  if (openedByOtherProcess()) {
    if (_inMemory) {
      // Opening it again here gives an empty database: the remedy is the fork's.
      throw SQLiteErrors::inUseAtFork(component, name, _path, _openerPid);
    }
    throw SQLiteErrors::otherProcess(component, name, _path, _openerPid, ProcessHelper::currentPid());
  }
  if (_db == nullptr) {
    throw SQLiteErrors::isClosed(component, name);
  }
  releaseReader();
}

std::unique_ptr<SQLite::KeptRead> SQLite::takeReader() {
  // A slot of the timer of a parent process is not this process's to touch.
  if (_passSlot == nullptr || _passTimer != SQLitePassTimer::existing()) {
    return nullptr;
  }
  // Its caller holds the call lock for as long as it holds the pass; this
  // hold only covers a caller that does not.
  SQLiteCallHold hold(_callLock);
  return SQLitePassTimer::take(*_passSlot);
}

void SQLite::keepReader(std::unique_ptr<KeptRead> reader) {
  if (_db == nullptr || !reader) {
    return;
  }
  SQLiteCallHold hold(_callLock);
  SQLitePassTimer &timer = SQLitePassTimer::Instance();
  if (_passTimer != &timer) {
    _passSlot = timer.enlist(this, _db);
    _passTimer = _passSlot != nullptr ? &timer : nullptr;
  }
  // Without a slot (no timer thread), the pass ends here.
  if (_passSlot != nullptr) {
    timer.keep(*_passSlot, std::move(reader));
  }
}

void SQLite::releaseReader() const {
  if (_passSlot != nullptr && _passTimer == SQLitePassTimer::existing()) {
    // Under the call lock, so that a fork never meets it half closed.
    SQLiteCallHold hold(_callLock);
    SQLitePassTimer::take(*_passSlot); // closes the handle here, on the owner's thread
  }
}

void SQLite::awaitCallsHoldingFiles() {
  if (!sqliteOpenedMade.load() || sqliteForkHeld) {
    // No connection was ever made (nor a handler to register from within a
    // fork), or this fork's own prepare handler holds the guard and waited.
    return;
  }
  const int64_t pid = ProcessHelper::currentPid();
  const auto start = std::chrono::steady_clock::now();
  auto &opened = sqliteOpened();
  for (;;) {
    bool waits = false;
    {
      std::lock_guard<std::mutex> lock(opened.guard);
      const auto now = std::chrono::steady_clock::now();
      for (const SQLite *connection : opened.connections) {
        const std::shared_ptr<SQLiteCallLock> &held = connection->_callLock;
        waits = waits || (held != nullptr && held->makerPid() == pid && held->waitsOnOthers() &&
                          now < sqliteForkGraceOf(start, connection->_busyWait.timeout));
      }
    }
    if (!waits) {
      return;
    }
    sqlite3_sleep(1);
  }
}

bool SQLite::openedByOtherProcess() const {
  return (_db != nullptr || _retired) && _openerPid != ProcessHelper::currentPid();
}

void SQLite::retireInherited() const {
  struct stat status {};
  if (::stat(_path.c_str(), &status) != 0) {
    return; // a file that no connection can have open yet
  }
  const int64_t pid = ProcessHelper::currentPid();
  auto &opened = sqliteOpened();
  std::lock_guard<std::mutex> lock(opened.guard);
  for (SQLite *connection : opened.connections) {
    if (connection->_openerPid == pid || connection->_device != static_cast<uint64_t>(status.st_dev) ||
        connection->_inode != static_cast<uint64_t>(status.st_ino)) {
      continue;
    }
    if (connection->_leftAtFork) {
      if (connection->_leftInLog) {
        connection->holdLogOpen(true);
      }
      continue;
    }
    if (connection->_inUseAtFork || (connection->_db != nullptr && !connection->retire())) {
      throw SQLiteErrors::inUseAtFork(Component, "open", _path, connection->_openerPid);
    }
  }
}

void SQLite::holdLogOpen(bool waiting) const {
  // In WAL the copy holds the file's shared lock for as long as it is open,
  // and keeps the library's record of the log's shared index open: this
  // process's record says that it holds both, and the child's own
  // connections share that record, so they never lock the file's shared
  // bytes nor the index's dead-man byte themselves. Those locks tell
  // another process that the log and its index are in use (not to be
  // checkpointed away, removed or wiped): held here instead, for the child's
  // life, by descriptors never closed (closing one would drop every lock of
  // this process on its file). Another process that holds the file for
  // itself meanwhile (its exclusive locking mode) is waited for as the
  // library waits for a lock, for the copy's busy time-out at most: then the
  // opening fails as busy, and a later one tries again.
  static int64_t holder = 0;
  static std::map<std::string, std::pair<int, int>> descriptors;
  static std::set<std::string> held;
  const char *name = _db != nullptr ? sqlite3_db_filename(_db, "main") : nullptr;
  const std::string file = name != nullptr && *name != '\0' ? std::string(name) : _path.string();
  // The system's own answer: this runs in the fork's child handler too.
  const int64_t pid = ::getpid();
  if (holder != pid) {
    holder = pid;
    descriptors.clear(); // the parent's descriptors hold no lock here
    held.clear();
  }
  if (held.count(file) != 0) {
    return;
  }
  auto found = descriptors.find(file);
  if (found == descriptors.end()) {
    found = descriptors
                .emplace(file, std::make_pair(::open(file.c_str(), O_RDWR | O_CLOEXEC),
                                              ::open((file + "-shm").c_str(), O_RDWR | O_CLOEXEC)))
                .first;
  }
  // True once held, or when it cannot be (no descriptor: the child's own
  // connection makes what it needs); false while another process holds it.
  const auto holdShared = [](int descriptor, off_t start, off_t length) {
    if (descriptor < 0) {
      return true;
    }
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(descriptor, F_SETLK, &lock) == 0 || (errno != EACCES && errno != EAGAIN);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_busyWait.timeout);
  while (!holdShared(found->second.first, SQLiteFileSharedBytes, SQLiteFileSharedSize) ||
         !holdShared(found->second.second, SQLiteLogIndexDeadManByte, 1)) {
    if (!waiting) {
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw SQLiteErrors::busy(Component, "open", "database is locked");
    }
    sqlite3_sleep(1);
  }
  held.insert(file);
}

bool SQLite::retire() {
  // A thread of the parent inside the connection at the fork holds its mutex
  // for ever: then it was in use, and nothing else of it may be touched.
  sqlite3_mutex *mutex = sqlite3_db_mutex(_db);
  if (mutex != nullptr && sqlite3_mutex_try(mutex) != SQLITE_OK) {
    return false;
  }
  bool idle = sqlite3_txn_state(_db, nullptr) == SQLITE_TXN_NONE;
  for (sqlite3_stmt *statement = sqlite3_next_stmt(_db, nullptr); idle && statement != nullptr;
       statement = sqlite3_next_stmt(_db, statement)) {
    bool kept = false;
    for (const auto &[sql, held] : _statements) {
      kept = kept || (held.statement == statement && !held.taken);
    }
    idle = kept && sqlite3_stmt_busy(statement) == 0;
  }
  if (!idle) {
    if (mutex != nullptr) {
      sqlite3_mutex_leave(mutex);
    }
    return false;
  }
  for (auto &[sql, held] : _statements) {
    sqlite3_finalize(held.statement);
  }
  _statements.clear();
  // The parent's connection may still be open: a checkpoint on closing, or
  // the removal of a write-ahead log the child thinks it alone uses, would
  // be the child's doing on the parent's file.
  sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (mutex != nullptr) {
    sqlite3_mutex_leave(mutex);
  }
  sqlite3_close_v2(_db);
  _db = nullptr;
  _retired = true;
  return true;
}

void SQLite::forkPrepare() {
  auto &opened = sqliteOpened();
  auto &held = opened.heldForFork;
  auto &own = opened.inCallOfForker;
  auto &others = opened.waitingAtFork;
  auto &lent = opened.lentAtFork;
  const int64_t pid = ProcessHelper::currentPid();
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + SQLiteForkWait;
  bool waiting = true;
  opened.guard.lock();
  sqliteForkHeld = true;
  for (;;) {
    std::shared_ptr<SQLiteCallLock> busy;
    std::chrono::steady_clock::time_point grace;
    for (SQLite *connection : opened.connections) {
      grace = sqliteForkGraceOf(start, connection->_busyWait.timeout);
      const std::shared_ptr<SQLiteCallLock> &lock = connection->_callLock;
      if (lock == nullptr || lock->makerPid() != pid ||
          std::find(held.begin(), held.end(), lock) != held.end()) {
        continue;
      }
      if (lock->isHeldByThisThread()) {
        // The forking thread's own call: never waited for, and in use at
        // the fork.
        if (std::find(own.begin(), own.end(), connection) == own.end()) {
          own.push_back(connection);
        }
      } else if (lock->enterForFork(std::chrono::steady_clock::time_point())) {
        held.push_back(lock);
        if (lock->isLent()) {
          lent.push_back(connection);
        }
      } else if (sqliteForkGoesOnWithout(*lock, grace)) {
        // Sleeps until another connection lets go, perhaps of another
        // process that waits for this fork: its call goes on in the parent.
        if (std::find(others.begin(), others.end(), connection) == others.end()) {
          others.push_back(connection);
        }
      } else if (waiting) {
        busy = lock;
        break;
      }
    }
    if (busy == nullptr) {
      break;
    }
    // The wait, with nothing held: the thread inside the call may meanwhile
    // open, close or call another connection (whose lock this fork would
    // otherwise hold) and reach its end. Then every lock is tried again.
    for (const auto &lock : held) {
      lock->leaveForFork();
    }
    held.clear();
    own.clear();
    others.clear();
    lent.clear();
    opened.guard.unlock();
    const SQLiteForkWaitEnd end = sqliteForkWaitFor(*busy, grace, deadline);
    waiting = end != SQLiteForkWaitEnd::TimedOut;
    opened.guard.lock();
    if (end == SQLiteForkWaitEnd::Entered) {
      // Let go again: the next look takes it with the others, and sees
      // whether it was lent.
      busy->leaveForFork();
    }
  }
  if (std::any_of(lent.begin(), lent.end(),
                  [](const SQLite *connection) { return connection->_callLock->isLentInLog(); }) &&
      ::pipe2(opened.logHeld, O_CLOEXEC) != 0) {
    opened.logHeld[0] = opened.logHeld[1] = -1;
  }
  // The timer's side, in this order: after the call locks, since a thread
  // inside a call takes the timer's mutex (to keep a pass, or from the busy
  // handler) while it holds its call lock; before the library's mutexes,
  // since a sweep under way takes them while it holds the timer's.
  SQLitePassTimer::forkPrepare();
  // A pass kept between calls holds a read transaction, which the child
  // would inherit as a lock it does not hold (and its parent's connection as
  // in use). Every connection whose call lock the fork holds has no pass
  // outside its slot, and the timer ends none meanwhile: the pass in the
  // slot, if any, is closed here, on the forking thread.
  SQLitePassTimer *timer = SQLitePassTimer::existing();
  for (SQLite *connection : opened.connections) {
    // A lent one's thread is inside the library: it kept no pass.
    if (timer != nullptr && connection->_passSlot != nullptr && connection->_passTimer == timer &&
        std::find(held.begin(), held.end(), connection->_callLock) != held.end() &&
        std::find(lent.begin(), lent.end(), connection) == lent.end()) {
      SQLitePassTimer::take(*connection->_passSlot);
    }
  }
  for (const int id : SQLiteForkMutexes) {
    sqlite3_mutex_enter(sqlite3_mutex_alloc(id));
  }
}

void SQLite::forkParent() {
  auto &opened = sqliteOpened();
  if (opened.logHeld[0] >= 0) {
    // Until the child's end closes (its handler is done, or it is gone).
    ::close(opened.logHeld[1]);
    opened.logHeld[1] = -1;
    struct pollfd end {};
    end.fd = opened.logHeld[0];
    end.events = POLLIN;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SQLiteForkLogHeldWait);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&end, 1, static_cast<int>(left.count())) >= 0 || errno != EINTR) {
        break;
      }
    }
  }
  sqliteForkLeave();
  SQLitePassTimer::forkParent();
}

void SQLite::forkChild() {
  auto &opened = sqliteOpened();
  for (SQLite *connection : opened.inCallOfForker) {
    connection->_inUseAtFork = true;
  }
  for (SQLite *connection : opened.waitingAtFork) {
    connection->_inUseAtFork = true;
  }
  for (SQLite *connection : opened.lentAtFork) {
    connection->_leftAtFork = true;
    connection->_leftInLog = connection->_callLock->isLentInLog();
    if (connection->_leftInLog) {
      // At once, while the parent's connection still holds the log open
      // (the parent waits for this): a child's own opening may come after
      // the parent's last close. Not waited for here: one that cannot be
      // held now is tried again at the child's opening.
      connection->holdLogOpen(false);
    }
  }
  // An in-memory database has no file and no file locks: the child's copy of
  // its memory is the child's own, whole when the fork met it between calls
  // (or inside a call of the forking thread, which goes on here). So the
  // connection becomes the child's, as if it had opened it. One that a
  // thread of the parent was still inside stays the parent's.
  const int64_t pid = ::getpid();
  for (SQLite *connection : opened.connections) {
    const std::shared_ptr<SQLiteCallLock> &lock = connection->_callLock;
    if (!connection->_inMemory || connection->_db == nullptr || lock == nullptr || connection->_leftAtFork ||
        (std::find(opened.heldForFork.begin(), opened.heldForFork.end(), lock) == opened.heldForFork.end() &&
         std::find(opened.inCallOfForker.begin(), opened.inCallOfForker.end(), connection) ==
             opened.inCallOfForker.end())) {
      continue;
    }
    sqlite3_mutex *mutex = sqlite3_db_mutex(connection->_db);
    if (mutex != nullptr && sqlite3_mutex_try(mutex) != SQLITE_OK) {
      continue;
    }
    if (mutex != nullptr) {
      sqlite3_mutex_leave(mutex);
    }
    connection->_openerPid = pid;
    connection->_inUseAtFork = false;
    lock->adoptInChild(pid);
  }
  sqliteForkLeave();
  // Sets the parent's timer aside without touching it.
  SQLitePassTimer::forkChild();
}

// The busy handler: retries every millisecond until the time-out has passed
// by the clock, however long each retry takes. The library's own handler
// backs off to 100 ms between retries, so that among many connections
// waiting for one lock a waiter tries too seldom and may lose every time
// until its time-out.
int SQLite::waitWhileBusy(void *context, int count) {
  auto &wait = *static_cast<BusyWait *>(context);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) {
    wait.start = now;
  }
  // What this connection waits for may be a pass that another connection of
  // this process keeps on the file, with nobody to end it soon: the same
  // thread, say, read a piece and then began this write.
  if (SQLitePassTimer *timer = SQLitePassTimer::existing()) {
    timer->endPassesOn(wait.db);
  }
  if (now - wait.start >= std::chrono::milliseconds(wait.timeout)) {
    return 0;
  }
  if (wait.lock != nullptr) {
    wait.lock->sleepWaitingOnOthers(wait.db); // a fork goes on without waiting for this call
  } else {
    sqlite3_sleep(1);
  }
  return 1;
}

void SQLite::setTransactionTimeoutInMilliSeconds(int milliseconds) {
  checkOpened(Component, "setPragma");
  SQLiteCallHold hold(_callLock);
  _busyWait.timeout = std::max(0, milliseconds);
  _busyWait.db = _db;
  _busyWait.lock = _callLock.get();
  if (sqlite3_busy_handler(_db, milliseconds > 0 ? &waitWhileBusy : nullptr, &_busyWait) != SQLITE_OK) {
    throw SQLiteErrors::function(Component, "setPragma", errorMessage());
  }
}

void SQLite::copyLogBackWithoutWaiting() {
  sqlite3_busy_handler(_db, nullptr, nullptr);
  // Without a busy handler, a restart that finds a writer under way copies
  // back as a passive checkpoint does, and one that finds a reader in the
  // log says busy once it has copied all back.
  (void)sqlite3_wal_checkpoint_v2(_db, "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  sqlite3_busy_handler(_db, _busyWait.timeout > 0 ? &waitWhileBusy : nullptr, &_busyWait);
}

int SQLite::getTransactionTimeoutInMilliSeconds() {
  checkOpened(Component, "getPragma");
  return _busyWait.timeout;
}

std::unordered_map<std::string, std::string> SQLite::getCompileOptions() {
  std::unordered_map<std::string, std::string> options;
  for (const auto &row : getPragma("compile_options")) {
    auto pieces = StringHelper::split(row, '=');
    if (pieces.size() == 2) {
      options.emplace(pieces[0], pieces[1]);
    } else if (pieces.size() == 1) {
      options.emplace(pieces[0], "on");
    }
  }
  return options;
}

std::vector<std::string> SQLite::getPragma(const std::string &name) {
  checkOpened(Component, "getPragma");
  if (!isPragmaName(name)) {
    throw SQLiteErrors::function(Component, "getPragma", "malformed pragma name " + name);
  }
  SQLiteStatement statement(_db);
  statement.prepare("PRAGMA " + name);
  std::vector<std::string> rows;
  while (statement.step()) {
    rows.push_back(statement.columnText(0));
  }
  return rows;
}

void SQLite::setPragma(const std::string &name, const std::string &value) {
  checkOpened(Component, "setPragma");
  if (!isPragmaName(name)) {
    throw SQLiteErrors::function(Component, "setPragma", "malformed pragma name " + name);
  }
  if (!isPragmaValue(value)) {
    throw SQLiteErrors::function(Component, "setPragma", "malformed pragma value " + value);
  }
  SQLiteStatement statement(_db);
  statement.prepare("PRAGMA " + name + "=" + value);
  statement.step();
}

int SQLite::getDataVersion() { return std::stoi(getPragma("data_version").at(0)); }

uint64_t SQLite::maxPayloadSize() const {
  return std::min<uint64_t>(_maxLength, std::numeric_limits<int32_t>::max());
}

void SQLite::checkPayloadSize(const std::string &component, const std::string &name, uint64_t size) const {
  uint64_t limit = maxPayloadSize();
  if (size > limit) {
    throw SQLiteErrors::payloadTooLarge(component, name, size, limit);
  }
}

void SQLite::exec(const std::string &sql) {
  checkOpened(Component, "exec");
  SQLiteCallHold hold(_callLock);
  int rc = sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    return;
  }
  checkRecovery(_db, Component, "exec");
  if (rc == SQLITE_BUSY) {
    throw SQLiteErrors::busy(Component, "exec", errorMessage());
  }
  if (rc == SQLITE_FULL) {
    throw SQLiteErrors::full(Component, "exec", _path.string(), errorMessage());
  }
  if ((rc & 0xff) == SQLITE_READONLY && sqlite3_db_readonly(_db, "main") == 1) {
    throw SQLiteErrors::readOnly(Component, "exec", _path.string());
  }
  throw SQLiteErrors::function(Component, "exec", errorMessage());
}

// exec of one fixed statement, compiled once and kept: the transaction
// statements run around every write. Fails as exec does.
void SQLite::execKept(const std::string &sql) {
  checkOpened(Component, "exec");
  SQLiteCallHold hold(_callLock);
  sqlite3_stmt *statement = takeStatement(sql);
  if (statement == nullptr &&
      sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    checkRecovery(_db, Component, "exec");
    throw SQLiteErrors::function(Component, "exec", errorMessage());
  }
  const int rc = sqlite3_step(statement);
  const std::string message = rc == SQLITE_DONE || rc == SQLITE_ROW ? std::string() : errorMessage();
  const bool recovery =
      rc != SQLITE_DONE && rc != SQLITE_ROW && sqlite3_extended_errcode(_db) == SQLITE_READONLY_ROLLBACK;
  releaseStatement(sql, statement);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
    return;
  }
  if (recovery) {
    throw SQLiteErrors::needsRecovery(Component, "exec", _path.string());
  }
  if (rc == SQLITE_BUSY) {
    throw SQLiteErrors::busy(Component, "exec", message);
  }
  if (rc == SQLITE_FULL) {
    throw SQLiteErrors::full(Component, "exec", _path.string(), message);
  }
  if ((rc & 0xff) == SQLITE_READONLY && sqlite3_db_readonly(_db, "main") == 1) {
    throw SQLiteErrors::readOnly(Component, "exec", _path.string());
  }
  throw SQLiteErrors::function(Component, "exec", message);
}

void SQLite::beginTransaction(DatabaseTransactionMode mode) {
  checkOpened(Component, "beginTransaction");
  switch (mode) {
  case DatabaseTransactionMode::Immediate: execKept("BEGIN IMMEDIATE TRANSACTION"); break;
  case DatabaseTransactionMode::Exclusive: execKept("BEGIN EXCLUSIVE TRANSACTION"); break;
  default: execKept("BEGIN TRANSACTION"); break;
  }
}

void SQLite::beginTransactionWithinCall(DatabaseTransactionMode mode) {
  checkOpened(Component, "beginTransaction");
  _callLock->enter();
  try {
    beginTransaction(mode);
  } catch (...) {
    _callLock->leave();
    throw;
  }
  if (_transactionHeld) {
    _callLock->leave(); // held already, by this thread
  } else {
    _transactionHeld = true;
  }
}

void SQLite::commit() {
  checkOpened(Component, "commit");
  try {
    execKept("COMMIT");
  } catch (...) {
    settleTransactionHold();
    throw;
  }
  settleTransactionHold();
}

void SQLite::rollback() {
  checkOpened(Component, "rollback");
  try {
    execKept("ROLLBACK");
  } catch (...) {
    settleTransactionHold();
    throw;
  }
  settleTransactionHold();
}

bool SQLite::inTransaction() const {
  checkOpened(Component, "inTransaction");
  settleTransactionHold();
  return sqlite3_get_autocommit(_db) == 0;
}

void SQLite::settleTransactionHold() const {
  // Once the transaction has ended (by commit, rollback, or a failure the
  // library rolled back by itself), on the thread that holds it.
  if (_transactionHeld && _db != nullptr && sqlite3_get_autocommit(_db) != 0 &&
      _callLock->isHeldByThisThread()) {
    _transactionHeld = false;
    _callLock->leave();
  }
}

std::string SQLite::errorMessage() const { return sqlite3_errmsg(_db); }

void SQLite::checkRecovery(sqlite3 *db, const std::string &component, const std::string &name) {
  if (db != nullptr && sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) {
    const char *path = sqlite3_db_filename(db, "main");
    throw SQLiteErrors::needsRecovery(component, name, path != nullptr ? path : "");
  }
}

int64_t SQLite::lastInsertRowid() const {
  checkOpened(Component, "lastInsertRowid");
  SQLiteCallHold hold(_callLock);
  return sqlite3_last_insert_rowid(_db);
}

int64_t SQLite::changes() const {
  checkOpened(Component, "changes");
  SQLiteCallHold hold(_callLock);
  return sqlite3_changes64(_db);
}

std::optional<int64_t> SQLite::rowId(const std::string &table, const std::string &column,
                                     const std::string &value) {
  checkOpened(Component, "rowId");
  SQLiteStatement statement(_db);
  statement.prepareCached(*this, "SELECT rowid FROM " + quoted(table) + " WHERE " + quoted(column) + "=?");
  statement.bindText(1, value);
  if (!statement.step()) {
    return std::nullopt;
  }
  return statement.columnInt64(0);
}

std::set<std::string> SQLite::tables() {
  checkOpened(Component, "tables");
  SQLiteStatement statement(_db);
  statement.prepare("SELECT name FROM \"sqlite_master\" WHERE type='table'");
  std::set<std::string> names;
  while (statement.step()) {
    names.insert(statement.columnText(0));
  }
  return names;
}

std::string SQLite::quoted(const std::string &identifier) {
  std::string text = "\"";
  for (char c : identifier) {
    text += c;
    if (c == '"') {
      text += '"';
    }
  }
  return text + "\"";
}

} // namespace Tavik
