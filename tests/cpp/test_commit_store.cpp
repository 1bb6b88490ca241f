// The commit store over commit database files in temporary folders: what it
// refuses, what it notifies, dispatch and its failure routing, undo and redo
// as commits read back with the sqlite3 tool, and the process-wide store.
// Standard output and process exit are checked in forked processes.
#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionPool.h"
#include "Tavik_AttachmentMutating.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_CommitStore.h"
#include "Tavik_CommitStoreErrors.h"
#include "Tavik_CommitStoreNotifying.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_Path.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueVoid.h"

#include "commit_test_support.h"
#include "sqlite_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_commit_store {

using namespace Tavik;
using CommitTest::K1;
using CommitTest::K2;
using SQLiteTest::TempDir;
using TestSupport::expectError;

// The component expected in errors raised by the store itself. Checks that leave it out are
// content with the domain, code and message.
const std::string StoreComponent = "Tavik.CommitStore";

// Every notification in order, with what the store held at DidOpen.
class Recorder : public CommitStoreNotifying {
public:
  // Without a store the recorder only logs the calls. With one it also looks into the store at
  // DidOpen, so that store must outlive the notifications.
  explicit Recorder(const CommitStore *store = nullptr) : _store(store) {}

  void notifyDatabaseDidOpen() override {
    calls.push_back("DidOpen");
    if (_store != nullptr) {
      openedWithDatabase = _store->hasDatabase();
      // Tests that a state is present before reading its commit id. The value captured here shows
      // what an observer can rely on inside DidOpen, before StateDidChange arrives.
      openedAt = _store->hasState() ? _store->state()->commitId() : CommitId::Invalid();
    }
  }
  void notifyDatabaseDidClose() override { calls.push_back("DidClose"); }
  void notifyStateDidChange() override { calls.push_back("StateDidChange"); }
  void notifyDefinitionsDidChange() override { calls.push_back("DefinitionsDidChange"); }
  // The error goes to a list of its own, in addition to the call name. take does not clear that
  // list, so a test can first check the order of calls and then look at errors.back().
  void notifyDispatchError(const Error &error) override {
    calls.push_back("DispatchError");
    errors.push_back(error);
  }
  void notifyStopLive() override { calls.push_back("StopLive"); }
  void notifyResetDatabase() override { calls.push_back("ResetDatabase"); }
  void notifyDatabaseWillReset() override { calls.push_back("WillReset"); }
  void notifyDatabaseDidReset() override { calls.push_back("DidReset"); }

  // Hands over the calls and leaves the list empty, so each check covers only what happened since
  // the one before. Tests also call it to discard the notifications of their own setup.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::vector<std::string> calls;
  std::vector<Error> errors;
  bool openedWithDatabase = false;
  CommitId openedAt;

private:
  // Not owning: the store is given this recorder as a shared pointer, and a shared pointer back
  // would form a cycle that keeps both alive.
  const CommitStore *_store;
};

namespace {

using Calls = std::vector<std::string>;

struct ChildRun {
  std::string out;
  // Stays -1 when the fork fails or the child ends by a signal, which no regular exit code can be
  // mistaken for.
  int exitCode = -1;
};

// Runs body in a forked process whose standard output is a pipe; answers what
// it wrote and its exit code (body's answer, or what it passed to exit).
ChildRun inChild(const std::function<int()> &body) {
  // Text still buffered at the fork would be copied into the child and flushed into the pipe
  // there, showing up as output of body.
  std::cout.flush();
  fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The child only writes. It puts the pipe in place of its standard output at descriptor level,
    // which catches C++ streams, stdio and raw write calls alike.
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    int code = 90;
    try {
      code = body();
    } catch (...) {
      // An exception must not leave the child's branch, or the child would go on running the test
      // program as a second copy. It becomes exit code 91 instead.
      code = 91;
    }
    // _exit does not flush stream buffers, so what body printed would be lost without these two
    // calls.
    std::cout.flush();
    fflush(stdout);
    // Ends the child without running exit handlers or static destructors. A body that needs those
    // calls std::exit itself and never gets here.
    _exit(code);
  }
  // The parent must close its own write end. As long as one stays open, read never reports the end
  // of the pipe and the loop below would wait forever.
  close(fds[1]);
  ChildRun run;
  char buffer[4096];
  ssize_t count;
  // Draining comes before waiting: a child with more output than the pipe can hold would block in
  // write, while the parent would block in waitpid. If the fork failed, no writer is left and the
  // first read ends the loop.
  while ((count = read(fds[0], buffer, sizeof buffer)) > 0) {
    run.out.append(buffer, static_cast<size_t>(count));
  }
  close(fds[0]);
  int status = 0;
  // The test for a positive pid also keeps -1 from a failed fork away from waitpid, which would
  // take it to mean any child.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  }
  return run;
}

// Sets the document's name attachment to the text.
class SetName : public AttachmentMutatingFunction {
public:
  // The prototype asks for one string argument, and dispatchPool is tested against it: an integer
  // in its place is reported to the observer.
  SetName(std::shared_ptr<Attachment> attachment)
      : AttachmentMutatingFunction(
            FunctionPrototype::make("set_name", {{"name", TypeString::Instance()}}, TypeVoid::Instance()),
            ""),
        _attachment(std::move(attachment)) {}

protected:
  std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentMutating> &store,
                               const std::vector<std::shared_ptr<Value>> &arguments) const override {
    // Always writes to K1, so a test finds the result with nameAt. The change goes through the
    // store passed in, and the dispatch that made the call commits it.
    store->set(_attachment, ValueKey::make(_attachment->typeKey, UUId::parse(K1)), arguments.at(0));
    return ValueVoid::Instance();
  }

private:
  std::shared_ptr<Attachment> _attachment;
};

// Registered in the pool but derived from the getting kind, so looking it up succeeds while
// dispatching it is refused.
class ReadOnly : public AttachmentGettingFunction {
public:
  ReadOnly() : AttachmentGettingFunction(FunctionPrototype::make("peek", {}, TypeVoid::Instance()), "") {}

protected:
  std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentGetting> &,
                               const std::vector<std::shared_ptr<Value>> &) const override {
    return ValueVoid::Instance();
  }
};

// A mutating function that keeps the store it is called with.
class KeepStore : public AttachmentMutatingFunction {
public:
  // Takes a reference to the caller's variable, which must live as long as the function does. The
  // test declares it before the pool for that reason.
  explicit KeepStore(std::shared_ptr<AttachmentMutating> &kept)
      : AttachmentMutatingFunction(FunctionPrototype::make("keep", {}, TypeVoid::Instance()), ""),
        _kept(kept) {}

protected:
  std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentMutating> &store,
                               const std::vector<std::shared_ptr<Value>> &) const override {
    // Keeps the object alive after the dispatch has returned, so that the test can try changes
    // through it later.
    _kept = store;
    return ValueVoid::Instance();
  }

private:
  std::shared_ptr<AttachmentMutating> &_kept;
};

} // namespace

// A commit database file holding the test registry, and a store with a
// recording observer that has not used it yet.
class CommitStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    db = CommitDatabase::create(file, "tests");
    db->extendDefinitions(r.defs);
    // The attachments are looked up again in the database's own definitions by runtime id, so the
    // tests work with the ones that the store's states know.
    doc = db->definitions()->checkAttachment(r.doc->runtimeId);
    name = db->definitions()->checkAttachment(r.name->runtimeId);
    store = CommitStore::make();
    // The observer is in place before the first use, so no notification of the opening is missed.
    // At this point the store has neither a database nor a state.
    recorder = std::make_shared<Recorder>(store.get());
    store->setNotifier(recorder);
  }

  // A Mutations commit made on the database directly.
  CommitId seed(const CommitId &parent, const std::string &label) {
    // Goes past the store, so no observer is called and no undo entry arises. The mutable state is
    // empty: the commit carries just its label and its place under the parent. An invalid parent
    // makes it a root.
    return db->commitMutations(label, CommitMutableState::make(db->state(parent)));
  }

  // (type, label, target, parent) of a stored row, ids as given names.
  std::string row(const CommitId &id, const std::vector<std::pair<std::string, CommitId>> &names) {
    // Reads the row with a separate tool, so the check covers what is really in the file and not
    // what the database object remembers.
    std::string out = SQLiteTest::sqlite3(
        file,
        "SELECT type, label, target_id, parent_id FROM kq_commit WHERE commit_id='" + id.hexString() + "'");
    for (const auto &[text, named] : names) {
      size_t at;
      // An id can occur more than once, as target and as parent, so the search repeats until none
      // is left. It comes to an end because the short names cannot contain a 40-digit id. Ids
      // without a given name stay as they are, among them the zeros of an invalid one.
      while ((at = out.find(named.hexString())) != std::string::npos) {
        out.replace(at, 40, text);
      }
    }
    while (!out.empty() && out.back() == '\n') {
      out.pop_back();
    }
    return out;
  }

  // Gives "-" for a missing name. A stored text comes with quotes, so the two cannot be confused.
  std::string nameAt(const CommitStore &s, const char *key) {
    auto found = s.state()->get(name, ValueKey::make(name->typeKey, UUId::parse(key)));
    return found->isNil() ? "-" : found->unwrap()->representation();
  }

  // Declared first and therefore destroyed last: the folder object outlives the database and the
  // store that work on the file in it. The path in file is also derived from it.
  TempDir dir;
  std::filesystem::path file = dir / "store.db";
  CommitTest::Registry r;
  std::shared_ptr<CommitDatabase> db;
  std::shared_ptr<Attachment> doc, name;
  std::shared_ptr<CommitStore> store;
  std::shared_ptr<Recorder> recorder;
};

TEST_F(CommitStoreTest, RefusesWhatItDoesNotHold) {
  EXPECT_FALSE(store->hasDatabase());
  EXPECT_FALSE(store->hasState());
  EXPECT_EQ(store->database(), nullptr);
  EXPECT_EQ(store->undoStack().commitIds().first.size(), 0u);
  EXPECT_FALSE(store->undoStack().currentCommitId().isValid());
  // An invalid id is enough here, since the missing database or state must be noticed before the
  // id is looked at.
  const CommitId someId = CommitId::Invalid();
  // Made from the database directly, because the store cannot supply a mutable state yet.
  auto ms = CommitMutableState::make(db->initialState());
  struct Case {
    const char *context;
    std::function<void()> call;
  };
  // Without a database even the dispatch functions throw to the caller, although an observer is
  // set. The context doubles as the name of the case and as the text expected in brackets.
  const std::vector<Case> noDatabase = {
      {"checkDatabase", [&] { store->checkDatabase(); }},
      {"definitions", [&] { store->definitions(); }},
      {"extendDefinitions", [&] { store->extendDefinitions(r.defs); }},
      {"attachmentGetting", [&] { store->attachmentGetting(); }},
      {"mutableState", [&] { store->mutableState(); }},
      {"reset", [&] { store->reset(); }},
      {"useCommit", [&] { store->useCommit(someId); }},
      {"forward", [&] { store->forward(); }},
      {"reduceHeads", [&] { store->reduceHeads(); }},
      {"commitMutations", [&] { store->commitMutations("L", ms); }},
      {"disableCommit", [&] { store->disableCommit(someId); }},
      {"enableCommit", [&] { store->enableCommit(someId); }},
      {"mergeCommit", [&] { store->mergeCommit(someId); }},
      {"deleteCommit", [&] { store->deleteCommit(someId); }},
      {"dispatch", [&] { store->dispatch("L", [](const std::shared_ptr<AttachmentMutating> &) {}); }},
      {"dispatchPool",
       [&] { store->dispatchPool("L", AttachmentFunctionPool::make(UUId::create(), "p", ""), "nope", {}); }},
      {"dispatchSet", [&] { store->dispatchSet("L", name, r.key(K1), ValueString::make("x")); }},
      {"dispatchDiff", [&] { store->dispatchDiff("L", name, r.key(K1), ValueString::make("x"), false); }},
      {"dispatchUpdate", [&] { store->dispatchUpdate("L", doc, r.key(K1), Path::make(), r.document(1)); }},
      {"dispatchEnableCommit", [&] { store->dispatchEnableCommit(someId, true); }},
  };
  for (const auto &c : noDatabase) {
    SCOPED_TRACE(c.context);
    expectError(c.call, "CommitStoreErrors", 0, std::string("No database specified [") + c.context + "].",
                StoreComponent);
  }
  // Only puts the database in place. In contrast to use, it selects no state and notifies nothing,
  // which makes the half-ready condition for the next table.
  store->setDatabase(db);
  // useCommit is absent because it is a way to obtain a state. The plain dispatch functions are
  // absent too: with a database but no state they hand the refusal to the observer, as a later
  // test shows. dispatchEnableCommit still throws.
  const std::vector<Case> noState = {
      {"attachmentGetting", [&] { store->attachmentGetting(); }},
      {"mutableState", [&] { store->mutableState(); }},
      {"forward", [&] { store->forward(); }},
      {"commitMutations", [&] { store->commitMutations("L", ms); }},
      {"disableCommit", [&] { store->disableCommit(someId); }},
      {"enableCommit", [&] { store->enableCommit(someId); }},
      {"mergeCommit", [&] { store->mergeCommit(someId); }},
      {"dispatchEnableCommit", [&] { store->dispatchEnableCommit(someId, true); }},
      {"resetUndoRedo", [&] { store->resetUndoRedo(); }},
  };
  for (const auto &c : noState) {
    SCOPED_TRACE(c.context);
    expectError(c.call, "CommitStoreErrors", 1, std::string("No state specified [") + c.context + "].",
                StoreComponent);
  }
  // Nothing to undo or redo is no failure, and the setters notify nothing.
  store->undo();
  // Unlike resetUndoRedo above, undo and redo with an empty history return quietly, even without a
  // state.
  store->redo();
  EXPECT_EQ(recorder->take(), Calls{});
  // None of the refused calls left a commit in the file.
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_commit"), "0\n");
}

TEST_F(CommitStoreTest, UseCloseAndResetNotifyInOrder) {
  store->use(db);
  // With no commit to move to, opening sends DidOpen alone, and the state present afterwards has
  // an invalid commit id.
  EXPECT_EQ(recorder->take(), Calls{"DidOpen"});
  EXPECT_FALSE(store->state()->commitId().isValid());
  EXPECT_EQ(store->database(), db);

  const CommitId A = seed(CommitId::Invalid(), "A");
  // The store opens at the last commit by time stamp. Without the wait A and B could share one,
  // and which of them is last would be open.
  CommitTest::awaitNextTimestamp();
  const CommitId B = seed(A, "B");
  auto other = CommitStore::make();
  auto watcher = std::make_shared<Recorder>(other.get());
  other->setNotifier(watcher);
  // A second store on the same database object. The later checks on it depend on both being able
  // to share it.
  other->use(db);
  EXPECT_EQ(watcher->take(), (Calls{"DidOpen", "StateDidChange"}));
  EXPECT_TRUE(watcher->openedWithDatabase);
  // The state was already at B when DidOpen arrived, so an observer may read it there without
  // waiting for StateDidChange.
  EXPECT_EQ(watcher->openedAt, B);
  EXPECT_EQ(other->state()->commitId(), B);
  // Opening starts a fresh history: no entries, no cursor, and B as the commit to which everything
  // could be undone.
  EXPECT_EQ(other->undoStack().commitIds().first.size(), 0u);
  EXPECT_FALSE(other->undoStack().commitIds().second.has_value());
  EXPECT_EQ(other->undoStack().currentCommitId(), B);

  // Moving to a commit by hand is silent, so a caller that shows the state has to refresh by
  // itself.
  other->useCommit(A);
  EXPECT_EQ(watcher->take(), Calls{});
  other->forward();
  EXPECT_EQ(other->state()->commitId(), B);
  // Already at the newest commit, so this forward changes nothing, and reduceHeads finds a single
  // head. The one notification checked below belongs to the first forward.
  other->forward();
  other->reduceHeads();
  EXPECT_EQ(watcher->take(), Calls{"StateDidChange"});
  EXPECT_EQ(other->undoStack().currentCommitId(), B);

  // The state moves from B to A, B is gone from the file, and the history restarts at A.
  // StateDidChange comes last, once the reset has been announced as finished.
  other->reset();
  EXPECT_EQ(watcher->take(), (Calls{"WillReset", "DidReset", "StateDidChange"}));
  EXPECT_EQ(other->state()->commitId(), A);
  EXPECT_EQ(other->undoStack().currentCommitId(), A);
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT label FROM kq_commit"), "A\n");

  other->extendDefinitions(r.defs);
  EXPECT_EQ(watcher->take(), Calls{"DefinitionsDidChange"});
  // These two only pass a request on to the observer; the store does nothing else that would be
  // notified.
  other->notifyStopLive();
  other->notifyResetDatabase();
  EXPECT_EQ(watcher->take(), (Calls{"StopLive", "ResetDatabase"}));

  other->close();
  EXPECT_EQ(watcher->take(), Calls{"DidClose"});
  EXPECT_FALSE(other->hasDatabase());
  EXPECT_FALSE(other->hasState());
  // Closing drops database, state and history but keeps the observer, so the store can be used
  // again without setting it anew.
  EXPECT_EQ(other->notifier(), watcher);
  EXPECT_FALSE(other->undoStack().currentCommitId().isValid());
  // The database object is shared with its other holders, so the store lets go of it without
  // closing it.
  EXPECT_FALSE(db->isClosed());
}

TEST_F(CommitStoreTest, UndoAndRedoAreCommits) {
  store->use(db);
  recorder->take();
  auto ms = store->mutableState();
  ms->set(name, ValueKey::make(name->typeKey, UUId::parse(K1)), ValueString::make("one"));
  store->commitMutations("L", ms);
  const CommitId C1 = store->state()->commitId();
  using Ids = std::pair<std::vector<CommitId>, std::optional<uint64_t>>;
  // The pair is the list of undoable commits and the cursor into it. Cursor 0 means that C1 is in
  // effect; no cursor means that the position is the base, before the first entry.
  EXPECT_EQ(store->undoStack().commitIds(), (Ids{{C1}, 0}));
  EXPECT_EQ(nameAt(*store, K1), "'one'");

  // Undoing adds a commit and moves the cursor, while C1 stays in the list. That is how redo later
  // finds its way back. The text set by C1 is no longer visible.
  store->undo();
  const CommitId D1 = store->state()->commitId();
  EXPECT_EQ(store->undoStack().commitIds(), (Ids{{C1}, std::nullopt}));
  EXPECT_EQ(nameAt(*store, K1), "-");
  store->redo();
  const CommitId X1 = store->state()->commitId();
  EXPECT_EQ(store->undoStack().commitIds(), (Ids{{C1}, 0}));
  EXPECT_EQ(nameAt(*store, K1), "'one'");
  store->undo();
  const CommitId E1 = store->state()->commitId();
  EXPECT_EQ(store->undoStack().commitIds(), (Ids{{C1}, std::nullopt}));
  EXPECT_EQ(nameAt(*store, K1), "-");
  // One notification each for the commit, undo, redo and second undo. DidOpen was discarded at the
  // start.
  EXPECT_EQ(recorder->take(),
            (Calls{"StateDidChange", "StateDidChange", "StateDidChange", "StateDidChange"}));

  const std::vector<std::pair<std::string, CommitId>> names = {{"C1", C1}, {"D1", D1}, {"X1", X1}};
  EXPECT_EQ(row(C1, names),
            "0|L|0000000000000000000000000000000000000000|0000000000000000000000000000000000000000");
  EXPECT_EQ(row(D1, names), "1|Undo [L]|C1|C1");
  // The redo targets D1, the undo commit, and not C1: it takes back the undoing and does not apply
  // the change a second time.
  EXPECT_EQ(row(X1, names), "1|Redo [L]|D1|D1");
  // The second undo targets D1 again while its parent is X1. The target says which commit is
  // decided on and the parent says where the new one is attached, and from here on the two differ.
  EXPECT_EQ(row(E1, names), "2|Undo [L]|D1|X1");

  // A new commit while the cursor is on the base replaces C1's entry; every
  // commit stays stored.
  store->commitMutations("M", store->mutableState());
  const CommitId M = store->state()->commitId();
  // The undone C1 leaves the list, so there is nothing left to redo.
  EXPECT_EQ(store->undoStack().commitIds(), (Ids{{M}, 0}));
  EXPECT_FALSE(store->canRedo());
  EXPECT_TRUE(store->canUndo());
  // Five rows: C1, D1, X1, E1 and M. The history in memory got shorter, but nothing was removed
  // from the file.
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_commit"), "5\n");
}

TEST_F(CommitStoreTest, RedoThatTheDatabaseRefusesKeepsTheHistory) {
  store->use(db);
  store->commitMutations("L", store->mutableState());
  store->undo();
  const auto before = store->undoStack().commitIds();
  const CommitId at = store->state()->commitId();
  // Closing the database behind the store's back makes the commit that redo has to write fail.
  db->close();
  EXPECT_THROW(store->redo(), Error);
  // Stack and state must be as before the attempt. Moving the cursor before the commit is stored
  // would lose the redo step on a failure.
  EXPECT_EQ(store->undoStack().commitIds(), before);
  EXPECT_TRUE(store->canRedo());
  EXPECT_EQ(store->state()->commitId(), at);
}

TEST_F(CommitStoreTest, DirectCommitsAndDispatchedDecisionsAreLabelled) {
  const CommitId A = seed(CommitId::Invalid(), "A");
  const CommitId B = seed(A, "B");
  // B and C both have A as parent, which gives the two branches that the merge needs.
  const CommitId C = seed(A, "C");
  store->use(db);
  // The last commit by time stamp; move to B for the merge.
  store->useCommit(B);
  recorder->take();
  struct Case {
    const char *name;
    std::function<void()> call;
    std::string label;
    // A running total, since all cases work on one store. Direct calls leave the history alone, so
    // it stays 0 for three cases; the dispatched decisions bring it to 1 and then 2.
    size_t undoEntries;
  };
  // Direct calls put the target's full id into the label. The dispatched ones use the target's own
  // label, so B appears as "Disable [B]".
  const std::vector<Case> cases = {
      {"mergeCommit", [&] { store->mergeCommit(C); }, "Merge of " + C.hexString(), 0},
      {"disableCommit", [&] { store->disableCommit(A); }, "Disable of " + A.hexString(), 0},
      {"enableCommit", [&] { store->enableCommit(A); }, "Enable of " + A.hexString(), 0},
      {"dispatchEnableCommit false", [&] { store->dispatchEnableCommit(B, false); }, "Disable [B]", 1},
      {"dispatchEnableCommit true", [&] { store->dispatchEnableCommit(B, true); }, "Enable [B]", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CommitId before = store->state()->commitId();
    c.call();
    const CommitId made = store->state()->commitId();
    EXPECT_NE(made, before);
    EXPECT_EQ(db->commitHeader(made)->label(), c.label);
    // Each new commit continues from the one made by the previous case, so the cases form a chain
    // and depend on their order.
    EXPECT_EQ(db->commitHeader(made)->parentCommitId(), before);
    EXPECT_EQ(store->undoStack().commitIds().first.size(), c.undoEntries);
    EXPECT_EQ(recorder->take(), Calls{"StateDidChange"});
  }
  // The dispatched decisions undo like any other entry.
  store->undo();
  // The undo label wraps the label of the entry as it is, so brackets nest.
  EXPECT_EQ(db->commitHeader(store->state()->commitId())->label(), "Undo [Enable [B]]");

  // Deleting the head moves to its parent and restarts the history there.
  recorder->take();
  const CommitId head = store->state()->commitId();
  // Read before the deletion, because the header of a deleted commit can no longer be asked for.
  const CommitId parent = db->commitHeader(head)->parentCommitId();
  store->deleteCommit(head);
  EXPECT_EQ(store->state()->commitId(), parent);
  EXPECT_EQ(store->undoStack().currentCommitId(), parent);
  // The old entries, including both dispatched decisions, are gone from the history even though
  // their commits are still stored.
  EXPECT_FALSE(store->canUndo());
  EXPECT_FALSE(db->commitExists(head));
  EXPECT_EQ(recorder->take(), Calls{"StateDidChange"});
}

TEST_F(CommitStoreTest, DispatchCommitsOrHandsFailuresToTheObserver) {
  store->use(db);
  recorder->take();
  const auto count = [&] { return SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_commit"); };
  const auto key1 = ValueKey::make(name->typeKey, UUId::parse(K1));
  const auto key2 = ValueKey::make(name->typeKey, UUId::parse(K2));

  // Four ways to dispatch, each giving one commit, one notification and one undo entry.
  store->dispatch("named", [&](const std::shared_ptr<AttachmentMutating> &m) {
    m->set(name, key1, ValueString::make("a"));
  });
  store->dispatchSet("set", name, key2, ValueString::make("b"));
  store->dispatchDiff("diff", name, key2, ValueString::make("c"), false);
  // There is no document at this key to update. The dispatch commits anyway, since an update
  // without a document is recorded and merely has no effect when read.
  store->dispatchUpdate("update", doc, r.key(K1), Path::makeField("f"), ValueInt32::make(7));
  EXPECT_EQ(recorder->take(),
            (Calls{"StateDidChange", "StateDidChange", "StateDidChange", "StateDidChange"}));
  EXPECT_EQ(nameAt(*store, K1), "'a'");
  EXPECT_EQ(nameAt(*store, K2), "'c'");
  EXPECT_EQ(db->commitHeader(store->state()->commitId())->label(), "update");
  EXPECT_EQ(store->undoStack().commitIds().first.size(), 4u);
  EXPECT_EQ(count(), "4\n");

  struct Case {
    const char *name;
    std::function<void()> call;
    std::string domain;
    int64_t code;
    std::string message;
  };
  // An empty domain or message skips that comparison. The text of the exception for calling an
  // empty std::function differs between standard libraries, and for the wrong value type it is
  // enough that the observer gets an error.
  const std::vector<Case> cases = {
      {"a standard exception",
       [&] {
         store->dispatch(
             "L", [](const std::shared_ptr<AttachmentMutating> &) { throw std::runtime_error("boom"); });
       },
       "GeneralErrors", 0, "boom"},
      {"an error of the system",
       [&] {
         store->dispatch("L", [](const std::shared_ptr<AttachmentMutating> &) {
           throw CommitStoreErrors::noState("Tavik.Host", "host");
         });
       },
       "CommitStoreErrors", 1, "No state specified [host]."},
      {"an empty callable", [&] { store->dispatch("L", nullptr); }, "GeneralErrors", 0, ""},
      {"a value of another type", [&] { store->dispatchSet("L", name, key1, ValueInt32::make(3)); }, "", 0,
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CommitId before = store->state()->commitId();
    c.call();
    // An assertion that ends the test is needed here, because the next line reads the last element
    // of errors and would be invalid on an empty list.
    ASSERT_EQ(recorder->take(), Calls{"DispatchError"});
    const Error error = recorder->errors.back();
    if (!c.domain.empty()) {
      EXPECT_EQ(error.domain, c.domain);
      EXPECT_EQ(error.code, c.code);
    }
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message);
    }
    // Exceptions that are not errors of the system are converted by the store, which then names
    // itself as the component.
    if (c.domain == "GeneralErrors") {
      EXPECT_EQ(error.component, StoreComponent);
    }
    // A failed dispatch neither moves the state nor writes a row, so whatever the callable
    // recorded before failing is dropped.
    EXPECT_EQ(store->state()->commitId(), before);
    EXPECT_EQ(count(), "4\n");
  }

  // Without a state, the refusal reaches the observer, not the caller.
  store->setState(nullptr);
  store->dispatchSet("L", name, key1, ValueString::make("x"));
  ASSERT_EQ(recorder->take(), Calls{"DispatchError"});
  EXPECT_EQ(recorder->errors.back().domain, "CommitStoreErrors");
  EXPECT_EQ(recorder->errors.back().code, 1);
  // The brackets name mutableState, the inner step that was refused, and not dispatchSet, which
  // the caller used.
  EXPECT_EQ(recorder->errors.back().message, "No state specified [mutableState].");
  EXPECT_EQ(count(), "4\n");

  // Without an observer the failure reaches the caller; nothing is committed.
  store->setNotifier(nullptr);
  expectError([&] { store->dispatchSet("L", name, key1, ValueString::make("x")); }, "CommitStoreErrors", 1,
              "No state specified [mutableState].");
  // Restores a state, so that the next failure comes from the callable and not from the missing
  // state.
  store->useCommit(*db->lastCommitId());
  // The caller receives an Error with the store's component, even though the callable threw a
  // standard exception. The conversion happens with or without an observer.
  expectError(
      [&] {
        store->dispatch(
            "L", [](const std::shared_ptr<AttachmentMutating> &) { throw std::runtime_error("boom"); });
      },
      "GeneralErrors", 0, "boom", StoreComponent);
  EXPECT_EQ(count(), "4\n");
}

TEST_F(CommitStoreTest, DispatchPoolCallsMutatingFunctionsAndReportsOthers) {
  store->use(db);
  recorder->take();
  // The pool gets one function that may change data and one that may only read; dispatchPool
  // accepts just the first kind.
  auto pool = AttachmentFunctionPool::make(UUId::create(), "pool", "");
  pool->add(std::make_shared<SetName>(name));
  pool->add(std::make_shared<ReadOnly>());

  store->dispatchPool("pooled", pool, "set_name", {ValueString::make("p")});
  EXPECT_EQ(recorder->take(), Calls{"StateDidChange"});
  EXPECT_EQ(nameAt(*store, K1), "'p'");
  EXPECT_EQ(db->commitHeader(store->state()->commitId())->label(), "pooled");

  // Arguments that do not fit the prototype reach the observer.
  store->dispatchPool("pooled", pool, "set_name", {ValueInt32::make(1)});
  EXPECT_EQ(recorder->take(), Calls{"DispatchError"});

  struct Case {
    const char *function;
    std::string line;
  };
  // A wrong function name or kind is neither thrown nor notified; it is only printed to standard
  // output. That is why these cases need the forked child.
  const std::vector<Case> cases = {
      {"nope", "Unregistered function nope.\n"},
      {"peek", "peek is not a AttachmentMutatingFunction.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.function);
    const ChildRun run = inChild([&] {
      store->dispatchPool("L", pool, c.function, {});
      // The child has its own copy of the recorder, and the parent's copy never sees calls made
      // there. The check is therefore made in the child and travels back as exit code 0 or 1.
      const bool quiet = recorder->calls.empty();
      return quiet ? 0 : 1;
    });
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.exitCode, 0);
  }
  // Only the first pooled call made a commit. The children worked on the same file, so this also
  // covers them.
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_commit"), "1\n");
}

TEST_F(CommitStoreTest, TheMutatingOfADispatchRefusesChangesOnceItHasReturned) {
  store->use(db);
  const auto key1 = ValueKey::make(name->typeKey, UUId::parse(K1));
  const auto key2 = ValueKey::make(name->typeKey, UUId::parse(K2));
  // Filled from inside each dispatch, by the lambda or by KeepStore, and used after it has
  // returned.
  std::shared_ptr<AttachmentMutating> kept;
  auto pool = AttachmentFunctionPool::make(UUId::create(), "pool", "");
  pool->add(std::make_shared<KeepStore>(kept));
  const auto keeping = [&](bool fails) {
    // fails is captured by copy because it is a parameter of keeping, which has returned by the
    // time the dispatch runs this callable. The other captures live as long as the test.
    return [&kept, fails, &key1, this](const std::shared_ptr<AttachmentMutating> &m) {
      kept = m;
      m->set(name, key1, ValueString::make("during"));
      if (fails) {
        // Thrown after the change was recorded, so the failing dispatch too leaves behind an
        // object that already holds something. The observer takes the error, and the dispatch
        // returns normally.
        throw std::runtime_error("the callable fails");
      }
    };
  };
  struct Case {
    const char *name;
    std::function<void()> dispatch;
  };
  const std::vector<Case> cases = {
      {"a committed dispatch", [&] { store->dispatch("kept", keeping(false)); }},
      {"a failed dispatch", [&] { store->dispatch("kept", keeping(true)); }},
      {"a pool dispatch", [&] { store->dispatchPool("kept", pool, "keep", {}); }},
  };
  const auto path = Path::make();
  // Empty operands, which a plain mutable state would accept and ignore. The refusal must come
  // before that shortcut, or a late call would seem to succeed.
  const auto none = ValueSet::make(TypeSet::make(TypeString::Instance()));
  const auto noMap = ValueMap::make(TypeMap::make(TypeString::Instance(), TypeString::Instance()));
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"set", [&] { kept->set(name, key2, ValueString::make("late")); }},
      {"diff", [&] { kept->diff(name, key2, ValueString::make("late"), false); }},
      {"update", [&] { kept->update(name, key2, path, ValueString::make("late")); }},
      {"unionInSet", [&] { kept->unionInSet(name, key2, path, none); }},
      {"subtractInSet", [&] { kept->subtractInSet(name, key2, path, none); }},
      {"unionInMap", [&] { kept->unionInMap(name, key2, path, noMap); }},
      {"subtractInMap", [&] { kept->subtractInMap(name, key2, path, none); }},
      {"updateInMap", [&] { kept->updateInMap(name, key2, path, noMap); }},
      {"insertInXArray",
       [&] {
         kept->insertInXArray(name, key2, path, UUId::create(), UUId::create(), ValueString::make("l"));
       }},
      {"updateInXArray",
       [&] { kept->updateInXArray(name, key2, path, UUId::create(), ValueString::make("l")); }},
      {"removeInXArray", [&] { kept->removeInXArray(name, key2, path, UUId::create()); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the assertion below proves that this very dispatch handed over its object,
    // and not an earlier one.
    kept = nullptr;
    const CommitId before = store->state()->commitId();
    c.dispatch();
    ASSERT_NE(kept, nullptr);
    for (const auto &[change, call] : changes) {
      SCOPED_TRACE(change);
      expectError(call, "CommitStoreErrors", 2,
                  std::string("Dispatch ended, no change accepted [") + change + "].", StoreComponent);
    }
    // Reads stay, and see what the dispatch recorded.
    EXPECT_TRUE(kept->has(name, key1));
    EXPECT_FALSE(kept->has(name, key2));
    EXPECT_EQ(kept->definitions(), db->definitions());
    // No late value reached the store either, so key2 stays free in both views.
    EXPECT_FALSE(store->state()->has(name, key2));
    // Only the failed dispatch leaves the state where it was. The pool dispatch changes nothing
    // but still makes a commit. The name is turned into a std::string so that the texts are
    // compared and not the pointers.
    EXPECT_EQ(store->state()->commitId() == before, std::string(c.name) == "a failed dispatch");
  }
}

TEST(CommitStoreInstance, IsOneStoreNeverDestroyed) {
  const CommitStore *seen[2] = {nullptr, nullptr};
  // Two threads ask at about the same time, so the creation itself may be contested. Both must get
  // the same object, and a later call as well.
  std::thread first([&] { seen[0] = CommitStore::Instance().get(); });
  std::thread second([&] { seen[1] = CommitStore::Instance().get(); });
  first.join();
  second.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(CommitStore::Instance().get(), seen[0]);
  EXPECT_NE(CommitStore::make().get(), seen[0]);

  // An observer that speaks when destroyed, left on the process-wide store
  // at exit: static destruction must not reach it.
  struct Loud : Recorder {
    // Uses write directly because it needs no stream object, whose state during static destruction
    // would be one more thing to rely on. The length leaves out the terminating zero.
    ~Loud() override {
      const char text[] = "observer destroyed\n";
      [[maybe_unused]] auto written = write(STDOUT_FILENO, text, sizeof text - 1);
    }
  };
  const ChildRun run = inChild([] {
    // The process-wide store becomes the only holder of the observer, so destroying that store
    // would destroy the observer and print its line.
    CommitStore::Instance()->setNotifier(std::make_shared<Loud>());
    std::cout << "exiting\n" << std::flush;
    // std::exit runs the static destructors, which _exit in inChild would skip, so this is the
    // step that puts the claim to the test. It happens in a child because it ends the process.
    std::exit(0);
    // Never reached; it gives the lambda the int result that inChild asks for.
    return 1;
  });
  // An exact match: any output from the observer's destructor after "exiting" would show up here.
  EXPECT_EQ(run.out, "exiting\n");
  EXPECT_EQ(run.exitCode, 0);
}

} // namespace test_commit_store
