#include "Tavik_CommitStore.h"

#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionPool.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_CommitStoreErrors.h"
#include "Tavik_CommitStoreNotifying.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_GeneralErrors.h"

#include <atomic>
#include <exception>
#include <iostream>

namespace Tavik {

const std::string CommitStore::Component = "Tavik.CommitStore";

CommitStore::CommitStore(Token) {}

const std::shared_ptr<CommitStore> &CommitStore::Instance() {
  // Deliberately never destroyed: an observer held by the store (a host's,
  // say a scripting object) must not run during static destruction, when the
  // host may already be gone.
  static const std::shared_ptr<CommitStore> *const instance = new std::shared_ptr<CommitStore>(make());
  return *instance;
}

std::shared_ptr<CommitStore> CommitStore::make() { return std::make_shared<CommitStore>(Token{}); }

const std::shared_ptr<CommitDatabase> &CommitStore::checkDatabase() const {
  return _checkDatabase("checkDatabase");
}

const std::shared_ptr<CommitDatabase> &CommitStore::_checkDatabase(const std::string &context) const {
  if (_database == nullptr) {
    throw CommitStoreErrors::noDatabase(Component, context);
  }
  return _database;
}

const std::shared_ptr<CommitState> &CommitStore::_checkState(const std::string &context) const {
  if (_state == nullptr) {
    throw CommitStoreErrors::noState(Component, context);
  }
  return _state;
}

// ---- database and definitions ---------------------------------------------------

void CommitStore::use(std::shared_ptr<CommitDatabase> database) {
  if (database == nullptr) {
    throw ContainerErrors::unexpectedNullValue(Component, "use");
  }
  const std::optional<CommitId> last = database->lastCommitId();
  if (last) {
    _state = database->state(*last);
    _database = std::move(database);
    notifyDatabaseDidOpen();
    useCommit(*last);
    resetUndoRedo();
    notifyStateDidChange();
  } else {
    _state = database->initialState();
    _database = std::move(database);
    notifyDatabaseDidOpen();
  }
}

void CommitStore::close() {
  _database.reset();
  _state.reset();
  notifyDatabaseDidClose();
}

void CommitStore::reset() {
  const std::shared_ptr<CommitDatabase> database = _checkDatabase("reset");
  notifyDatabaseWillReset();
  database->resetCommits();
  notifyDatabaseDidReset();
  // A database left without any commit shows its initial state.
  useCommit(database->lastCommitId().value_or(CommitId::Invalid()));
  resetUndoRedo();
  notifyStateDidChange();
}

std::shared_ptr<Definitions const> CommitStore::definitions() const {
  return _checkDatabase("definitions")->definitions();
}

Definitions::ExtendInfo
CommitStore::extendDefinitions(const std::shared_ptr<Definitions const> &definitions) {
  Definitions::ExtendInfo info = _checkDatabase("extendDefinitions")->extendDefinitions(definitions);
  notifyDefinitionsDidChange();
  return info;
}

std::shared_ptr<AttachmentGetting> CommitStore::attachmentGetting() const {
  _checkDatabase("attachmentGetting");
  return _checkState("attachmentGetting");
}

std::shared_ptr<CommitMutableState> CommitStore::mutableState() const {
  _checkDatabase("mutableState");
  return CommitMutableState::make(_checkState("mutableState"));
}

// ---- moving and committing ----------------------------------------------------

void CommitStore::useCommit(const CommitId &commitId) {
  _state = _checkDatabase("useCommit")->state(commitId);
}

void CommitStore::_moveTo(const CommitId &commitId) {
  useCommit(commitId);
  notifyStateDidChange();
}

void CommitStore::forward() {
  const auto &database = _checkDatabase("forward");
  const CommitId current = _checkState("forward")->commitId();
  const CommitId answer = database->forward(current);
  if (answer != current) {
    _moveTo(answer);
  }
}

void CommitStore::reduceHeads() {
  const std::optional<CommitId> merge = _checkDatabase("reduceHeads")->reduceHeads();
  if (merge) {
    _moveTo(*merge);
  }
}

void CommitStore::commitMutations(const std::string &label,
                                  const std::shared_ptr<CommitMutableState> &mutableState) {
  const auto &database = _checkDatabase("commitMutations");
  _checkState("commitMutations");
  const CommitId made = database->commitMutations(label, mutableState);
  useCommit(made);
  _undoStack.set(_state->commitId());
  notifyStateDidChange();
}

void CommitStore::disableCommit(const CommitId &commitId) {
  const auto &database = _checkDatabase("disableCommit");
  const CommitId current = _checkState("disableCommit")->commitId();
  _moveTo(database->disableCommit("Disable of " + commitId.hexString(), current, commitId));
}

void CommitStore::enableCommit(const CommitId &commitId) {
  const auto &database = _checkDatabase("enableCommit");
  const CommitId current = _checkState("enableCommit")->commitId();
  _moveTo(database->enableCommit("Enable of " + commitId.hexString(), current, commitId));
}

void CommitStore::mergeCommit(const CommitId &commitId) {
  const auto &database = _checkDatabase("mergeCommit");
  const CommitId current = _checkState("mergeCommit")->commitId();
  _moveTo(database->mergeCommit("Merge of " + commitId.hexString(), current, commitId));
}

void CommitStore::deleteCommit(const CommitId &commitId) {
  const auto &database = _checkDatabase("deleteCommit");
  const CommitId parent = database->commitHeader(commitId)->parentCommitId();
  database->deleteCommit(commitId);
  useCommit(parent);
  resetUndoRedo();
  notifyStateDidChange();
}

// ---- dispatch -----------------------------------------------------------------

namespace {

// The store a dispatch hands its callable: it records into the dispatch's
// mutable state until the callable has returned, and then refuses every
// change, since what it would record could no longer be committed. Reads
// stay: they go to the mutable state it recorded into.
class DispatchedMutating final : public AttachmentMutating {
  using Attachment_ = std::shared_ptr<Attachment>;
  using Key = std::shared_ptr<ValueKey const>;
  using Path_ = std::shared_ptr<Path const>;
  using Value_ = std::shared_ptr<Value const>;
  using Set = std::shared_ptr<ValueSet const>;
  using Map = std::shared_ptr<ValueMap const>;

public:
  explicit DispatchedMutating(std::shared_ptr<CommitMutableState> recorded)
      : _recorded(std::move(recorded)) {}

  void end() { _ended.store(true, std::memory_order_release); }

  std::shared_ptr<const Definitions> definitions() override { return _recorded->definitions(); }
  std::shared_ptr<ValueSet> keys(const Attachment_ &attachment) override {
    return _recorded->keys(attachment);
  }
  bool has(const Attachment_ &attachment, const Key &key) override { return _recorded->has(attachment, key); }
  std::shared_ptr<ValueOptional> get(const Attachment_ &attachment, const Key &key) override {
    return _recorded->get(attachment, key);
  }

  void set(const Attachment_ &attachment, const Key &key, const Value_ &value) override {
    changing("set").set(attachment, key, value);
  }
  void diff(const Attachment_ &attachment, const Key &key, const Value_ &value, bool recursive) override {
    changing("diff").diff(attachment, key, value, recursive);
  }
  void update(const Attachment_ &attachment, const Key &key, const Path_ &path,
              const Value_ &value) override {
    changing("update").update(attachment, key, path, value);
  }
  void unionInSet(const Attachment_ &attachment, const Key &key, const Path_ &path, const Set &set) override {
    changing("unionInSet").unionInSet(attachment, key, path, set);
  }
  void subtractInSet(const Attachment_ &attachment, const Key &key, const Path_ &path,
                     const Set &set) override {
    changing("subtractInSet").subtractInSet(attachment, key, path, set);
  }
  void unionInMap(const Attachment_ &attachment, const Key &key, const Path_ &path, const Map &map) override {
    changing("unionInMap").unionInMap(attachment, key, path, map);
  }
  void subtractInMap(const Attachment_ &attachment, const Key &key, const Path_ &path,
                     const Set &keys) override {
    changing("subtractInMap").subtractInMap(attachment, key, path, keys);
  }
  void updateInMap(const Attachment_ &attachment, const Key &key, const Path_ &path,
                   const Map &map) override {
    changing("updateInMap").updateInMap(attachment, key, path, map);
  }
  void insertInXArray(const Attachment_ &attachment, const Key &key, const Path_ &path,
                      const UUId &beforePosition, const UUId &newPosition, const Value_ &value) override {
    changing("insertInXArray").insertInXArray(attachment, key, path, beforePosition, newPosition, value);
  }
  void updateInXArray(const Attachment_ &attachment, const Key &key, const Path_ &path, const UUId &position,
                      const Value_ &value) override {
    changing("updateInXArray").updateInXArray(attachment, key, path, position, value);
  }
  void removeInXArray(const Attachment_ &attachment, const Key &key, const Path_ &path,
                      const UUId &position) override {
    changing("removeInXArray").removeInXArray(attachment, key, path, position);
  }

private:
  CommitMutableState &changing(const char *change) const {
    if (_ended.load(std::memory_order_acquire)) {
      throw CommitStoreErrors::dispatchEnded(CommitStore::Component, change);
    }
    return *_recorded;
  }

  std::shared_ptr<CommitMutableState> _recorded;
  std::atomic<bool> _ended{false};
};

// Runs the callable with a store over recorded that ends when the callable
// returns or raises, whatever it kept of it.
template <class F> void runDispatched(const std::shared_ptr<CommitMutableState> &recorded, F &&callable) {
  const auto handed = std::make_shared<DispatchedMutating>(recorded);
  struct Ending {
    DispatchedMutating &handed;
    ~Ending() { handed.end(); }
  } ending{*handed};
  callable(std::static_pointer_cast<AttachmentMutating>(handed));
}

} // namespace

bool CommitStore::_guarded(const std::function<void()> &work) {
  try {
    work();
    return true;
  } catch (const Error &error) {
    if (!_notifier) {
      throw;
    }
    notifyDispatchError(error);
  } catch (const std::exception &exception) {
    if (!_notifier) {
      throw GeneralErrors::basic(Component, exception.what());
    }
    notifyDispatchError(GeneralErrors::basic(Component, exception.what()));
  }
  return false;
}

void CommitStore::_dispatch(const std::string &label,
                            const std::function<void(const std::shared_ptr<CommitMutableState> &)> &work) {
  _guarded([&] {
    auto recorded = mutableState();
    work(recorded);
    commitMutations(label, recorded);
  });
}

void CommitStore::dispatch(const std::string &label, const Callable &callable) {
  _checkDatabase("dispatch");
  // An empty callable raises std::bad_function_call, which the observer gets.
  _dispatch(label, [&](const auto &recorded) {
    runDispatched(recorded, [&](const std::shared_ptr<AttachmentMutating> &handed) { callable(handed); });
  });
}

void CommitStore::dispatchPool(const std::string &label, const std::shared_ptr<AttachmentFunctionPool> &pool,
                               const std::string &functionName,
                               const std::vector<std::shared_ptr<Value>> &arguments) {
  _checkDatabase("dispatchPool");
  if (pool == nullptr) {
    throw ContainerErrors::unexpectedNullValue(Component, "dispatchPool");
  }
  const std::shared_ptr<AttachmentFunction> found = pool->query(functionName);
  if (found == nullptr) {
    std::cout << "Unregistered function " << functionName << "." << std::endl;
    return;
  }
  const auto function = std::dynamic_pointer_cast<AttachmentMutatingFunction>(found);
  if (function == nullptr) {
    std::cout << functionName << " is not a AttachmentMutatingFunction." << std::endl;
    return;
  }
  _dispatch(label, [&](const auto &recorded) {
    runDispatched(recorded, [&](const std::shared_ptr<AttachmentMutating> &handed) {
      function->call(handed, arguments);
    });
  });
}

void CommitStore::dispatchSet(const std::string &label, const std::shared_ptr<Attachment> &attachment,
                              const std::shared_ptr<ValueKey const> &key,
                              const std::shared_ptr<Value const> &value) {
  _checkDatabase("dispatchSet");
  _dispatch(label, [&](const auto &recorded) { recorded->set(attachment, key, value); });
}

void CommitStore::dispatchDiff(const std::string &label, const std::shared_ptr<Attachment> &attachment,
                               const std::shared_ptr<ValueKey const> &key,
                               const std::shared_ptr<Value const> &value, bool recursive) {
  _checkDatabase("dispatchDiff");
  _dispatch(label, [&](const auto &recorded) { recorded->diff(attachment, key, value, recursive); });
}

void CommitStore::dispatchUpdate(const std::string &label, const std::shared_ptr<Attachment> &attachment,
                                 const std::shared_ptr<ValueKey const> &key,
                                 const std::shared_ptr<Path const> &path,
                                 const std::shared_ptr<Value const> &value) {
  _checkDatabase("dispatchUpdate");
  _dispatch(label, [&](const auto &recorded) { recorded->update(attachment, key, path, value); });
}

void CommitStore::dispatchEnableCommit(const CommitId &commitId, bool enabled) {
  const auto &database = _checkDatabase("dispatchEnableCommit");
  _checkState("dispatchEnableCommit");
  _guarded([&] {
    const std::string label = database->commitHeader(commitId)->label();
    const CommitId current = _state->commitId();
    const CommitId made = enabled ? database->enableCommit("Enable [" + label + "]", current, commitId)
                                  : database->disableCommit("Disable [" + label + "]", current, commitId);
    useCommit(made);
    _undoStack.set(_state->commitId());
    notifyStateDidChange();
  });
}

// ---- undo and redo --------------------------------------------------------------

void CommitStore::undo() {
  if (!_undoStack.canUndo()) {
    return;
  }
  const auto &database = _checkDatabase("undo");
  const CommitId current = _checkState("undo")->commitId();
  const CommitId entryCommitId = _undoStack.currentCommitId();
  const std::optional<CommitId> disableCommitId = _undoStack.currentDisableCommitId();
  const std::string label = "Undo [" + database->commitHeader(entryCommitId)->label() + "]";
  CommitId made;
  if (disableCommitId) {
    // Undone before and redone since: the earlier Disable comes back into effect.
    made = database->enableCommit(label, current, *disableCommitId);
  } else {
    made = database->disableCommit(label, current, entryCommitId);
    _undoStack.setDisableCommitId(made);
  }
  _undoStack.undo();
  _moveTo(made);
}

void CommitStore::redo() {
  if (!_undoStack.canRedo()) {
    return;
  }
  const auto &database = _checkDatabase("redo");
  const CommitId current = _checkState("redo")->commitId();
  _undoStack.redo();
  CommitId made;
  try {
    const std::optional<CommitId> currentDisabledCommitId = _undoStack.currentDisableCommitId();
    if (!currentDisabledCommitId.has_value()) {
      throw GeneralErrors::assertion(Component, "currentDisabledCommitId.has_value()",
                                     "src/Tavik/Tavik_CommitStore", 426);
    }
    const std::string label = "Redo [" + database->commitHeader(_undoStack.currentCommitId())->label() + "]";
    // The Disable that undid the entry is itself disabled.
    made = database->disableCommit(label, current, *currentDisabledCommitId);
  } catch (...) {
    // Nothing was stored: the history stays where it was.
    _undoStack.undo();
    throw;
  }
  _moveTo(made);
}

void CommitStore::clearUndoRedo() { _undoStack = CommitUndoStack(); }

void CommitStore::resetUndoRedo() { _undoStack.reset(_checkState("resetUndoRedo")->commitId()); }

// ---- notifications ------------------------------------------------------------

void CommitStore::notifyDatabaseDidOpen() {
  _undoStack = CommitUndoStack();
  _notify(&CommitStoreNotifying::notifyDatabaseDidOpen);
}

void CommitStore::notifyDatabaseDidClose() {
  _undoStack = CommitUndoStack();
  _notify(&CommitStoreNotifying::notifyDatabaseDidClose);
}

void CommitStore::notifyStateDidChange() { _notify(&CommitStoreNotifying::notifyStateDidChange); }

void CommitStore::notifyDefinitionsDidChange() { _notify(&CommitStoreNotifying::notifyDefinitionsDidChange); }

void CommitStore::notifyDispatchError(const Error &error) {
  _notify(&CommitStoreNotifying::notifyDispatchError, error);
}

void CommitStore::notifyStopLive() { _notify(&CommitStoreNotifying::notifyStopLive); }

void CommitStore::notifyResetDatabase() { _notify(&CommitStoreNotifying::notifyResetDatabase); }

void CommitStore::notifyDatabaseWillReset() { _notify(&CommitStoreNotifying::notifyDatabaseWillReset); }

void CommitStore::notifyDatabaseDidReset() { _notify(&CommitStoreNotifying::notifyDatabaseDidReset); }

} // namespace Tavik
