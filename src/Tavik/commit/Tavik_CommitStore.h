#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_CommitUndoStack.h"
#include "Tavik_Definitions.h"
#include "Tavik_ProcessLocalMutex.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tavik {

class Attachment;
class AttachmentFunctionPool;
class AttachmentGetting;
class AttachmentMutating;
class CommitDatabase;
class CommitMutableState;
class CommitState;
class CommitStoreNotifying;
class Error;
class Path;
class Value;
class ValueKey;

// The application's front of one commit database: the database, the state
// it shows, an undo history and an observer. Changes are dispatched: code
// runs against a fresh mutable state over the current state, what it
// recorded is committed under a label and the store moves to the new commit.
// A dispatch hands its failures to the observer instead of the caller; only a
// missing database (and, for dispatchEnableCommit, a missing state) raises.
// With no observer set, a failed dispatch raises to the caller instead, so
// that no failure goes unreported.
// Undo and redo add Disable and Enable commits and never delete any.
//
// The store's fields change only after the database call succeeded, so a
// refusal by the database leaves the store as it was. One thread at a time;
// the observer is called on that thread, inside the store operation.
class CommitStore {
  struct Token {
    explicit Token() = default;
  };

public:
  using Callable = std::function<void(const std::shared_ptr<AttachmentMutating> &)>;

  explicit CommitStore(Token);

  // The process-wide store, made once (also under concurrent first calls) and
  // never destroyed, so that nothing it holds runs during static destruction.
  static const std::shared_ptr<CommitStore> &Instance();
  static std::shared_ptr<CommitStore> make();

  // The setters replace their field only: no notification.
  void setDatabase(std::shared_ptr<CommitDatabase> database) { _database = std::move(database); }
  const std::shared_ptr<CommitDatabase> &database() const { return _database; }
  bool hasDatabase() const { return _database != nullptr; }
  const std::shared_ptr<CommitDatabase> &checkDatabase() const;
  void setState(std::shared_ptr<CommitState> state) { _state = std::move(state); }
  const std::shared_ptr<CommitState> &state() const { return _state; }
  bool hasState() const { return _state != nullptr; }
  void setNotifier(std::shared_ptr<CommitStoreNotifying> notifier) { _notifier = std::move(notifier); }
  const std::shared_ptr<CommitStoreNotifying> &notifier() const { return _notifier; }
  const CommitUndoStack &undoStack() const { return _undoStack; }
  // Never taken by the store itself: a host that reaches one store from
  // several threads serialises its calls with it. Recursive, so that an
  // observer called inside a store operation may call the store again. In a
  // child forked after the store was made, a fresh one (ProcessLocalMutex):
  // the child never waits for a thread of its parent; the database the store
  // holds then refuses to serve the child.
  std::recursive_mutex &mutex() const { return _mutex.get(); }
  bool canUndo() const { return _undoStack.canUndo(); }
  bool canRedo() const { return _undoStack.canRedo(); }

  // Moves to the database's last commit (or its initial state when it has
  // none) with a new history; the database used before is not closed.
  void use(std::shared_ptr<CommitDatabase> database);
  // Drops the database and the state; keeps the observer.
  void close();
  // Keeps only the database's first commit and moves to its last commit.
  void reset();

  std::shared_ptr<Definitions const> definitions() const;
  // The current state is not rebuilt.
  Definitions::ExtendInfo extendDefinitions(const std::shared_ptr<Definitions const> &definitions);

  std::shared_ptr<AttachmentGetting> attachmentGetting() const;
  // A new one on every call.
  std::shared_ptr<CommitMutableState> mutableState() const;

  // Moves without notifying and without touching the history.
  void useCommit(const CommitId &commitId);
  void forward();
  void reduceHeads();
  // The one direct commit operation that adds an entry to the history.
  void commitMutations(const std::string &label, const std::shared_ptr<CommitMutableState> &mutableState);
  void disableCommit(const CommitId &commitId);
  void enableCommit(const CommitId &commitId);
  void mergeCommit(const CommitId &commitId);
  // Moves to the deleted commit's parent and restarts the history there.
  void deleteCommit(const CommitId &commitId);

  void dispatch(const std::string &label, const Callable &callable);
  // An unknown name, or a function that cannot mutate, is reported on
  // standard output; nothing is committed or notified then.
  void dispatchPool(const std::string &label, const std::shared_ptr<AttachmentFunctionPool> &pool,
                    const std::string &functionName, const std::vector<std::shared_ptr<Value>> &arguments);
  void dispatchSet(const std::string &label, const std::shared_ptr<Attachment> &attachment,
                   const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Value const> &value);
  void dispatchDiff(const std::string &label, const std::shared_ptr<Attachment> &attachment,
                    const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Value const> &value,
                    bool recursive);
  void dispatchUpdate(const std::string &label, const std::shared_ptr<Attachment> &attachment,
                      const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Path const> &path,
                      const std::shared_ptr<Value const> &value);
  // An undoable Enable or Disable of the commit.
  void dispatchEnableCommit(const CommitId &commitId, bool enabled);

  // Both do nothing when there is nothing to do.
  void undo();
  void redo();
  // A new history whose base is the invalid commit id.
  void clearUndoRedo();
  // A history that starts at the current commit.
  void resetUndoRedo();

  // Each forwards to the observer when one is set; DidOpen and DidClose first
  // install a new history. The store never sends StopLive or ResetDatabase.
  void notifyDatabaseDidOpen();
  void notifyDatabaseDidClose();
  void notifyStateDidChange();
  void notifyDefinitionsDidChange();
  void notifyDispatchError(const Error &error);
  void notifyStopLive();
  void notifyResetDatabase();
  void notifyDatabaseWillReset();
  void notifyDatabaseDidReset();

private:
  const std::shared_ptr<CommitDatabase> &_checkDatabase(const std::string &context) const;
  const std::shared_ptr<CommitState> &_checkState(const std::string &context) const;
  // Runs the work, handing a Tavik::Error or a standard exception to the
  // observer; answers whether it succeeded. Without an observer the failure
  // is raised (a standard exception as a GeneralErrors basic error).
  bool _guarded(const std::function<void()> &work);
  // Runs work on a fresh mutable state and commits what it recorded under
  // label; a failure of either goes to the observer and commits nothing.
  void _dispatch(const std::string &label,
                 const std::function<void(const std::shared_ptr<CommitMutableState> &)> &work);
  // Calls the observer's operation, when there is an observer.
  template <class... A, class... B>
  void _notify(void (CommitStoreNotifying::*operation)(A...), B &&...arguments) {
    if (_notifier) {
      ((*_notifier).*operation)(std::forward<B>(arguments)...);
    }
  }
  void _moveTo(const CommitId &commitId);

  CommitUndoStack _undoStack;
  std::shared_ptr<CommitDatabase> _database;
  std::shared_ptr<CommitState> _state;
  std::shared_ptr<CommitStoreNotifying> _notifier;
  mutable ProcessLocalMutex<std::recursive_mutex> _mutex;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
