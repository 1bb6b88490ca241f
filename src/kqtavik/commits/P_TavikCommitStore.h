#pragma once

// The commit store, its observer and the commit graph grid as seen from
// Python: entry points for other wrappers, and what their files share.

#include "P_TavikTypes.h"

#include "Tavik_CommitStoreNotifying.h"

#include <Python.h>

#include <memory>

namespace Tavik {
class CommitNode;
class CommitNodeGrid;
class CommitNodeGridBuilder;
class CommitStore;
} // namespace Tavik

P_TAVIK_DECLARE_SHARED(CommitStoreNotifying, Tavik::CommitStoreNotifying)
P_TAVIK_DECLARE_SHARED(CommitStore, Tavik::CommitStore)
P_TAVIK_DECLARE_SHARED(CommitNode, Tavik::CommitNode)
P_TAVIK_DECLARE_SHARED(CommitNodeGrid, Tavik::CommitNodeGrid)
P_TAVIK_DECLARE_SHARED(CommitNodeGridBuilder, Tavik::CommitNodeGridBuilder)

// The eight notifications without argument, in the observer's order, as
// X(Python name, observer operation); notify_dispatch_error, the ninth, takes
// the error and stands between notify_definitions_did_change and
// notify_stop_live.
#define P_TAVIK_COMMIT_STORE_NOTIFICATIONS(X)                                                                \
  X(notify_database_did_open, notifyDatabaseDidOpen)                                                         \
  X(notify_database_did_close, notifyDatabaseDidClose)                                                       \
  X(notify_state_did_change, notifyStateDidChange)                                                           \
  X(notify_definitions_did_change, notifyDefinitionsDidChange)                                               \
  X(notify_stop_live, notifyStopLive)                                                                        \
  X(notify_reset_database, notifyResetDatabase)                                                              \
  X(notify_database_will_reset, notifyDatabaseWillReset)                                                     \
  X(notify_database_did_reset, notifyDatabaseDidReset)

// A store's observer served by a Python object: each notification calls the
// object's method of the same name, looked up at the time of the call; what
// it returns is dropped, a method missing then is skipped, and what a method
// raises never reaches the caller of the store: it goes to
// sys.unraisablehook, and the store goes on. When notify_dispatch_error
// raises, the dispatch error goes there with it.
//
// Thread safety: the store may notify, and let go of the bridge, on a thread
// that does not hold the interpreter lock; every use of the object takes it.
class P_TavikCommitStoreNotifyingBridge final : public Tavik::CommitStoreNotifying {
  struct Token {
    explicit Token() = default;
  };

public:
  // Takes its own reference to object; the caller holds the interpreter lock.
  P_TavikCommitStoreNotifyingBridge(Token, PyObject *object);
  ~P_TavikCommitStoreNotifyingBridge() override;
  P_TavikCommitStoreNotifyingBridge(const P_TavikCommitStoreNotifyingBridge &) = delete;
  P_TavikCommitStoreNotifyingBridge &operator=(const P_TavikCommitStoreNotifyingBridge &) = delete;

  static std::shared_ptr<P_TavikCommitStoreNotifyingBridge> make(PyObject *object);

#define P_TAVIK_COMMIT_STORE_NOTIFICATION_OVERRIDE(Name, Operation) void Operation() override;
  P_TAVIK_COMMIT_STORE_NOTIFICATIONS(P_TAVIK_COMMIT_STORE_NOTIFICATION_OVERRIDE)
#undef P_TAVIK_COMMIT_STORE_NOTIFICATION_OVERRIDE
  // The object's notify_dispatch_error with a new kqtavik.Error holding a copy.
  void notifyDispatchError(const Tavik::Error &error) override;

  // While one lives, the errors this thread hands to a Python observer carry
  // the exception as their __cause__: the dispatch whose callable raised
  // makes one around its notification. Borrowed; the caller keeps it alive.
  class CauseScope {
  public:
    explicit CauseScope(PyObject *exception);
    ~CauseScope();
    CauseScope(const CauseScope &) = delete;
    CauseScope &operator=(const CauseScope &) = delete;

  private:
    PyObject *_previous;
  };

private:
  // object.<name>(), or object.<name>(kqtavik.Error) when error is not null.
  void _call(const char *name, const Tavik::Error *error);
  // With what notify_dispatch_error raised pending: the dispatch error (its
  // cause the callable's exception) joins that exception as its context, or,
  // when it has a chain of its own, goes to sys.unraisablehook first, so
  // that the error the handler failed on is reported too.
  static void keepDispatchError(const Tavik::Error &error, PyObject *cause, PyObject *method);

  static thread_local PyObject *_cause;

  PyObject *_object;
};
