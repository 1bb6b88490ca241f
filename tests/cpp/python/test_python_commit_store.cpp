// The store's notifying bridge under threads: a core thread sends every
// notification to a Python observer while the main thread waits with the
// interpreter lock released, and lets go of the last owner of the bridge.

#include "python_test_support.h"

#include "P_TavikCommitStore.h"

#include "Tavik_CommitStoreNotifying.h"
#include "Tavik_Error.h"

#include <memory>
#include <thread>

namespace test_python_commit_store {

using namespace PythonTest;

// Sends core notifications through the bridge to a Python observer and checks their order, the
// handling of failing callbacks and who keeps the observer alive. Observer answers the names in
// NAMES through __getattr__ and logs each call, with an error argument flattened to domain, code
// and message. Each test creates the bridge in Python, takes a core share of it with coreNotifier
// and notifies from a second thread through onCoreThread.
class CommitStoreBridge : public Fixture {
protected:
  void SetUp() override {
    run(R"(
import weakref
import kqtavik as k

NAMES = ["notify_database_did_open", "notify_database_did_close", "notify_state_did_change",
         "notify_definitions_did_change", "notify_dispatch_error", "notify_stop_live",
         "notify_reset_database", "notify_database_will_reset", "notify_database_did_reset"]

class Observer:
    def __init__(self):
        self.calls = []
    def __getattr__(self, name):
        if name not in NAMES:
            raise AttributeError(name)
        return lambda *args: self.calls.append((name,) + tuple(
            (a.domain(), a.code(), a.message()) for a in args))
)");
  }
};

namespace {

std::shared_ptr<Tavik::CommitStoreNotifying> coreNotifier(const char *expression) {
  Ref object = eval(expression);
  EXPECT_TRUE(P_Tavik_CommitStoreNotifying_Check(object.get()));
  return P_TavikShared_Get<Tavik::CommitStoreNotifying>(object.get());
}

// body on a thread of its own while this one waits without the interpreter lock.
template <class Body> void onCoreThread(Body &&body) {
  // The callbacks need the interpreter lock on the new thread, so a join with the lock held would
  // never return. The two macros open and close a block, and nothing between them may touch Python
  // objects from this thread.
  Py_BEGIN_ALLOW_THREADS;
  std::thread thread(std::forward<Body>(body));
  thread.join();
  Py_END_ALLOW_THREADS;
}

} // namespace

TEST_F(CommitStoreBridge, ACoreThreadSendsEveryNotificationInOrder) {
  run(R"(
observer = Observer()
notifier = k.CommitStoreNotifying.create(observer)
)");
  auto notifier = coreNotifier("notifier");
  onCoreThread([&] {
    notifier->notifyDatabaseDidOpen();
    notifier->notifyDatabaseDidClose();
    notifier->notifyStateDidChange();
    notifier->notifyDefinitionsDidChange();
    // The observer logs ("TestErrors", 7, "boom"); the first argument, the component, is not among
    // the three parts it reads.
    notifier->notifyDispatchError(Tavik::Error::make("Tavik.Test", "TestErrors", 7, "boom"));
    notifier->notifyStopLive();
    notifier->notifyResetDatabase();
    notifier->notifyDatabaseWillReset();
    notifier->notifyDatabaseDidReset();
  });
  run(R"(
expected = [(name,) for name in NAMES]
expected[4] = ("notify_dispatch_error", ("TestErrors", 7, "boom"))
assert observer.calls == expected, observer.calls
)");
}

TEST_F(CommitStoreBridge, FailingCallbacksLeaveNoErrorAndKeepAPendingOne) {
  run(R"(
class Raising(Observer):
    def notify_state_did_change(self):
        raise ValueError("observer")
raising = Raising()
notifier = k.CommitStoreNotifying.create(raising)
)");
  auto notifier = coreNotifier("notifier");
  run("del Observer.__getattr__"); // every callback is missing from now on
  // The first callback raises ValueError and the second no longer exists; neither failure may
  // reach the core caller as an exception.
  onCoreThread([&] {
    notifier->notifyStateDidChange();
    notifier->notifyStopLive();
  });
  // The error is set before a callback that fails with its own ValueError. The bridge must put the
  // KeyError back afterwards, and str() of a KeyError quotes its text, hence "'kept'".
  PyErr_SetString(PyExc_KeyError, "kept");
  notifier->notifyStateDidChange();
  Raised raised = takeError();
  EXPECT_EQ(raised.type, "KeyError");
  EXPECT_EQ(raised.message, "'kept'");
  run("assert raising.calls == []");
}

TEST_F(CommitStoreBridge, LastOwnerOnACoreThreadReleasesTheObject) {
  run(R"(
observer = Observer()
alive = weakref.ref(observer)
notifier = k.CommitStoreNotifying.create(observer)
del observer
)");
  auto notifier = coreNotifier("notifier");
  run("del notifier");
  run("assert alive() is not None");
  // With the Python name gone, owner is the last share, so reset() destroys the bridge on a thread
  // that does not hold the interpreter lock, and the bridge must still give up its reference to
  // the observer properly. The lambda is mutable because reset() changes the captured pointer.
  onCoreThread([owner = std::move(notifier)]() mutable {
    owner->notifyStopLive();
    owner.reset();
  });
  run("assert alive() is None");
}

} // namespace test_python_commit_store
