#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_SQLitePassWatch.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Tavik {

class SQLiteCallLock;
struct SQLitePassSlot;
class SQLitePassTimer;

// The one connection of the storage layer, shared by the storage tables and a
// backend. It opens or creates one database file (or an in-memory database),
// gives it a busy time-out of 10,000 ms, reads the library's size limits, runs
// SQL text and transactions, and reads and sets pragmas.
//
// The connection keeps no transaction state: inTransaction() asks the library
// each time. One thread uses it at a time: its callers serialise their calls
// (the call lock below is there for forks, not for them). The one other
// thread that touches it is the timer that ends its kept pass of reads
// (SQLitePassTimer), which closes that handle under the library's mutex of the
// connection and only while no call of the library holds it. Every operation
// on a closed connection raises SQLiteErrors::isClosed naming the operation.
// A raised error leaves the connection as it was: it neither rolls back nor
// closes.
//
// The library is this project's own build of SQLite; a process must not open
// the same file through it and through another copy of SQLite (POSIX locks do
// not cross copies).
//
// A connection belongs to the process that opened it: after a fork, every
// operation in the child raises SQLiteErrors::otherProcess, before the
// library is called (its mutexes and locks may have been held by another
// thread of the parent at the fork). Closing or destroying it in the child
// never rolls back nor unlocks what the parent's connection is doing: one in
// use at the fork is let go without calling the library, one idle then is
// retired (below); the child opens a connection of its own instead. An
// in-memory database is the exception: it has no file and no file locks, so
// a fork that meets it between calls makes the child's copy of its memory
// the child's own connection, which the child uses and closes as its own
// (and the parent's goes on apart). Only one that a thread of the parent was
// still inside at the fork stays the parent's, and raises
// SQLiteErrors::inUseAtFork in the child.
//
// The library keeps one record per process of the locks its connections hold
// on each file, and a fork copies it. So when a child opens a file that
// connections of its parent had open, it first retires them: one that was
// idle at the fork (no transaction, no statement under way, no thread inside
// it) is closed without a checkpoint, which touches neither the file nor the
// parent's locks and drops the copied record, so that the child's own
// connection takes real locks of its own. One that was in use at the fork
// makes the opening raise SQLiteErrors::inUseAtFork: its copied locks would
// stay held in the child for ever. The library's own process-wide mutexes are
// held across every fork, so that the child never finds one held.
//
// So that a fork lands between calls, each connection has a call lock
// (SQLiteCallLock), held by the thread that uses it for each of its
// operations, statements and blob handles, and across a transaction begun by
// beginTransactionWithinCall. A fork first waits, for each open connection
// of the process, until no call is under way (and lets the locks go again in
// the parent and the child), so that the connections the child inherits are
// idle unless a transaction is held open between calls (beginTransaction:
// the user's own) or the forking thread itself is inside a call on them:
// those are in use at the fork. A call that sleeps until another connection
// lets go of the file (the busy handler, a blob handle's wait) is never
// waited for: holding no lock of the file, it lends the fork its call lock
// for the sleep, and its copy is left to the parent in the child, which may
// open the file (a file in WAL: holdLogOpen); holding one (a commit waiting
// for readers), it is waited for as long as it waits itself at most (its
// busy time-out), so that the child may open the file, and only then left
// in use at the fork (SQLiteCallLock::sleepWaitingOnOthers). The prepare handler
// takes, in this order:
// the call locks (with nothing else held while it waits for one), the pass
// timer's mutex (SQLitePassTimer::forkPrepare: a thread inside a call takes
// it, and a sweep under way holds it while it takes the library's mutexes),
// then ends the passes of reads kept by the connections whose call locks it
// holds (KeptRead), then takes the library's process-wide mutexes.
class SQLite {
  struct Token {
    explicit Token() = default;
  };

public:
  SQLite(Token, std::filesystem::path path);
  ~SQLite();
  SQLite(const SQLite &) = delete;
  SQLite &operator=(const SQLite &) = delete;

  // A closed connection for path; for an in-memory database path is only a name.
  static std::shared_ptr<SQLite> make(const std::filesystem::path &path);

  // Whether the file begins with the 16-byte SQLite header; false when it
  // cannot be read.
  static bool isSQLite3(const std::filesystem::path &path);

  // Opens the path, creating the file when it is missing; an in-memory database
  // when inMemory. A refused opening raises SQLiteErrors::open and leaves the
  // library's handle in place until close().
  void create(bool inMemory);
  // Opens an existing file; never creates one.
  void open(bool readOnly);
  // Never raises. A connection the library reports busy stays open, and the
  // line "SQL_BUSY: on close" goes to standard output.
  void close();
  bool isClosed() const { return _db == nullptr; }
  // The library's handle, for statements and blob handles; null while closed.
  sqlite3 *db() const { return _db; }
  // Raises SQLiteErrors::isClosed when closed, SQLiteErrors::otherProcess
  // when opened by another process. Every operation of the storage tables
  // begins with it, so it also lets go of the kept read handle (below): any
  // other call ends a pass of reads.
  void checkOpened(const std::string &component, const std::string &name) const;
  // Whether the connection was open at a fork that made this process a
  // child of the one that opened it.
  bool openedByOtherProcess() const;

  const std::filesystem::path &path() const { return _path; }

  void setTransactionTimeoutInMilliSeconds(int milliseconds);
  int getTransactionTimeoutInMilliSeconds();
  // Options without "=" map to "on"; a repeated key keeps its first value.
  std::unordered_map<std::string, std::string> getCompileOptions();
  // name is a pragma name, optionally "schema." first; anything else is
  // refused with SQLiteErrors::function named "getPragma".
  std::vector<std::string> getPragma(const std::string &name);
  // value is an integer, a bare word or a single-quoted literal with its
  // quotes doubled; anything else is refused with SQLiteErrors::function
  // named "setPragma".
  void setPragma(const std::string &name, const std::string &value);
  // Changes when another connection commits a change to the file.
  int getDataVersion();

  // Limits read when the connection opened.
  uint64_t maxLength() const { return _maxLength; }
  int64_t maxPageCount() const { return _maxPageCount; }
  int64_t pageSize() const { return _pageSize; }
  int64_t maxDatabaseSize() const { return _pageSize * _maxPageCount; }

  // The largest payload that one value of a row can take: the blob handle
  // counts in 32-bit signed integers, and the library refuses values beyond
  // maxLength().
  uint64_t maxPayloadSize() const;
  // Raises SQLiteErrors::payloadTooLarge(component, name, ...) for a size
  // above maxPayloadSize(); callers check before any statement runs.
  void checkPayloadSize(const std::string &component, const std::string &name, uint64_t size) const;

  void exec(const std::string &sql);
  // A transaction that its user may hold open between calls: a fork does not
  // wait for it.
  void beginTransaction(DatabaseTransactionMode mode);
  // A transaction that the same thread ends (commit or rollback) before its
  // operation returns: the call lock is held until then, so that a fork
  // waits for its end.
  void beginTransactionWithinCall(DatabaseTransactionMode mode);
  void commit();
  void rollback();
  bool inTransaction() const;
  std::string errorMessage() const;
  int64_t lastInsertRowid() const;
  int64_t changes() const;

  // The row id of the first row of table whose column holds the text value.
  // table and column are fixed names of the storage layer; the value is bound.
  std::optional<int64_t> rowId(const std::string &table, const std::string &column, const std::string &value);
  std::set<std::string> tables();

  // A fixed identifier between double quotes, inner double quotes doubled.
  static std::string quoted(const std::string &identifier);
  // Raises SQLiteErrors::needsRecovery when the last failure on db was a
  // journal left by a writer that a read-only connection cannot roll back.
  static void checkRecovery(sqlite3 *db, const std::string &component, const std::string &name);

  // The connection keeps one compiled statement per SQL text that the storage
  // tables run again and again (SQLiteStatement::prepareCached). take answers
  // it, or null when none is kept; release hands it back reset, with its
  // bindings cleared. close() finalises them all.
  sqlite3_stmt *takeStatement(const std::string &sql);
  void releaseStatement(const std::string &sql, sqlite3_stmt *statement);

  // A read of a frozen row at an offset walks the row's page chain from its
  // start unless the handle that read before it is still open: the handle
  // keeps the pages it passed. So the reads of one pass over a blob hand
  // their handle on. takeReader answers the handle that the last read kept
  // (null when none), keepReader keeps one for the next read, and
  // releaseReader (checkOpened, close) closes it. While a handle is kept
  // outside a transaction, the connection holds a read transaction on the
  // file, which in the rollback journal modes keeps other connections from
  // committing: so a pass ends at its blob's end, at the connection's next
  // other call, SQLitePassTimer::IdleLimit after lastRead whatever the caller
  // does meanwhile, and when it keeps others waiting (SQLitePassWatch): in
  // the rollback journal modes once another connection of this process waits
  // for the file's lock, or a writer of another process holds the pending
  // byte, and the pass has either been held long enough to pay for its
  // reopening or its reader pauses; in WAL once the log has grown by
  // SQLitePassWatch::LogGrowthLimit since the pass began.
  //
  // What a pass keeps is the table's own: a handle and what it knows of the
  // row. Destroying it closes its handle, on whichever thread ends the pass.
  // So its handle holds no call lock (SQLiteBlob::CallHold::ByCaller): the
  // reads hold it for each call, and take, keep and release a pass under it
  // (these three take it too), so that a pass is outside its slot only while
  // its connection's call lock is held. A fork, once it holds the call lock,
  // ends the pass in the slot (forkPrepare): the child inherits no read
  // transaction of a pass, and a connection whose one use was a kept pass is
  // idle at the fork.
  class KeptRead {
  public:
    virtual ~KeptRead() = default;
    // When the pass last read: what its idle time counts from.
    std::chrono::steady_clock::time_point lastRead = std::chrono::steady_clock::now();
    // What tells that the pass keeps another connection waiting: its owner
    // lets it go at its next read, and the timer at its next look.
    SQLitePassWatch watch;
  };
  std::unique_ptr<KeptRead> takeReader();
  void keepReader(std::unique_ptr<KeptRead> reader);
  void releaseReader() const;
  // The call lock, for a caller that holds it across several operations
  // (SQLiteCallHold); null before the first opening. Calls no library
  // function, so a child holds its parent's copy without waiting for it.
  const std::shared_ptr<SQLiteCallLock> &callLock() const { return _callLock; }

  // Waits, holding nothing, until no call on this process's connections
  // holds a lock of its file while it waits for another connection (a
  // commit waiting for another process's readers), each no longer than the
  // fork's prepare handler would wait for it: for a caller that lets other
  // threads run meanwhile, before it forks (the module, with the
  // interpreter's lock let go), and in the fork's first stage
  // (ForkHandlers::Stage::StorageCalls), before any later stage holds the
  // locks that other threads take meanwhile. A fork that follows meets none
  // of them unless one began meanwhile.
  static void awaitCallsHoldingFiles();
  // In WAL, on the owner's thread inside a call, holding no snapshot:
  // copies the log back into the file and starts it over, without waiting
  // for anyone (no busy handler meanwhile): while another connection writes,
  // it copies back what it can and leaves the log as it is; while another
  // reads in the log, it copies all back and leaves the start-over to the
  // next commit.
  void copyLogBackWithoutWaiting();
  // The fork handlers (ForkHandlers::Stage::StorageCalls), registered with the
  // first connection.
  static void forkPrepare();
  static void forkParent();
  static void forkChild();

private:
  void openWith(int flags);
  // The child's side of a fork (see above): retires this process's copies of
  // its parent's connections to the file at _path.
  void retireInherited() const;
  // Closes an inherited connection that was idle at the fork; false, with
  // the connection untouched, when it was in use. Under the guard of the
  // table of connections, as everything that closes an inherited copy: so
  // exactly one thread of the child closes it, and none finds it half closed.
  bool retire();
  // In a child, for a copy left to the parent in a file whose journal is a
  // write-ahead log: holds the log's index open for the child's own
  // connections, as the library would have; from the fork's child handler
  // (not waiting: a lock that another process holds is left for later) and
  // again at the child's opening of the file (waiting as for a lock).
  void holdLogOpen(bool waiting) const;
  void execKept(const std::string &sql);
  // Lets go of the call lock held for a transaction begun within a call,
  // once that transaction has ended.
  void settleTransactionHold() const;

  std::filesystem::path _path;
  sqlite3 *_db = nullptr;
  // The process that opened _db, and the file's identity then.
  int64_t _openerPid = 0;
  uint64_t _device = 0;
  uint64_t _inode = 0;
  // An in-memory database: no file, no file locks, so a child's copy is the
  // child's own (see forkChild).
  bool _inMemory = false;
  // Closed (or let go unused) in a child: used there, it raises otherProcess.
  bool _retired = false;
  // Let go unused in a child because it was in use at the fork: the child's
  // openings of the file are refused.
  bool _inUseAtFork = false;
  // Left to the parent in a child: at the fork, a thread of the parent slept
  // inside it until another connection let go of the file, holding no lock
  // of the file. The child lets it go unused and may open the file.
  bool _leftAtFork = false;
  // Whether its file's journal was a write-ahead log then.
  bool _leftInLog = false;
  // Replaced when a child opens the connection again.
  std::shared_ptr<SQLiteCallLock> _callLock;
  // Whether _callLock is held for a transaction begun within a call.
  mutable bool _transactionHeld = false;
  uint64_t _maxLength = 0;
  int64_t _maxPageCount = 0;
  // What the busy handler waits for, in milliseconds, and when the wait under
  // way began (the library counts a wait's retries from 0).
  struct BusyWait {
    int timeout = 0;
    std::chrono::steady_clock::time_point start;
    sqlite3 *db = nullptr;          // whose wait ends the passes that others keep on its file
    SQLiteCallLock *lock = nullptr; // which the wait lends or marks (SQLiteCallLock::sleepWaitingOnOthers)
  };
  static int waitWhileBusy(void *wait, int count);
  BusyWait _busyWait;
  int64_t _pageSize = 0;
  // Prepared statements kept by their SQL text; taken while a holder uses one.
  struct KeptStatement {
    sqlite3_stmt *statement;
    bool taken;
  };
  std::unordered_map<std::string, KeptStatement> _statements;
  // Where this connection keeps its pass of reads, and the timer whose slot
  // it is (this process's, unless a fork made it the parent's).
  SQLitePassSlot *_passSlot = nullptr;
  SQLitePassTimer *_passTimer = nullptr;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
