// The logging bridges under threads: a core thread logs through a bridge to a
// Python object and through a LoggerPrint while the main thread waits with the
// interpreter lock released, and lets go of the last owner of a bridge; a
// core thread that the interpreter ends inside a call into Python.

#include "python_test_support.h"

#include "P_TavikCommitStore.h"
#include "P_TavikTypes.h"

#include "Tavik_CommitStoreNotifying.h"
#include "Tavik_Logging.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_python_logging {

using namespace PythonTest;

class LoggingBridges : public Fixture {
protected:
  void SetUp() override {
    run(R"(
import io
import sys
import weakref
from kqtavik import *

class Collector:
    def __init__(self):
        self.lines = []
    def log(self, level, message):
        self.lines.append((level, message))
)");
  }
};

namespace {

// The core Logging that a kqtavik.Logging object shares.
std::shared_ptr<Tavik::Logging> coreLogging(const char *expression) {
  Ref object = eval(expression);
  EXPECT_TRUE(P_Tavik_Logging_Check(object.get()));
  return P_TavikShared_Get<Tavik::Logging>(object.get());
}

// body on a thread of its own while this one waits without the interpreter lock.
template <class Body> void onCoreThread(Body &&body) {
  Py_BEGIN_ALLOW_THREADS;
  std::thread thread(std::forward<Body>(body));
  thread.join();
  Py_END_ALLOW_THREADS;
}

} // namespace

TEST_F(LoggingBridges, CoreThreadLogsThroughBothBridgesInOrder) {
  run(R"(
collector = Collector()
bridge = Logging.create(collector)
printer = LoggerPrint(30)
out = io.StringIO()
sys.stdout = out
)");
  auto bridge = coreLogging("bridge");
  auto printer = coreLogging("printer.logging()");
  onCoreThread([&] {
    for (int i = 0; i < 1000; ++i) {
      bridge->info("m" + std::to_string(i));
      printer->info("dropped");
      printer->warning("p" + std::to_string(i));
    }
  });
  run(R"(
sys.stdout = sys.__stdout__
assert collector.lines == [(20, f"m{i}") for i in range(1000)], collector.lines[:3]
assert out.getvalue() == "".join(f"30:p{i}\n" for i in range(1000)), out.getvalue()[:40]
)");
}

TEST_F(LoggingBridges, FailuresOnACoreThreadLeaveNoError) {
  run(R"(
class Raising:
    def log(self, level, message):
        raise ValueError(message)
class Broken:
    log = 5
def bad_print(*args):
    raise ValueError("print")
raising = Logging.create(Raising())
broken = Logging.create(Broken())
import builtins
real_print = builtins.print
)");
  auto raising = coreLogging("raising");
  auto broken = coreLogging("broken");
  auto printer = coreLogging("LoggerPrint().logging()");
  run("builtins.print = bad_print");
  onCoreThread([&] {
    raising->error("x");
    broken->error("y");
    printer->error("z");
  });
  run("del builtins.print");
  onCoreThread([&] { printer->error("no print at all"); });
  run("builtins.print = real_print");
  // An error pending on the calling thread is left as it was.
  PyErr_SetString(PyExc_KeyError, "kept");
  raising->critical("while an error is pending");
  Raised raised = takeError();
  EXPECT_EQ(raised.type, "KeyError");
  EXPECT_EQ(raised.message, "'kept'");
}

TEST_F(LoggingBridges, LastOwnerOnACoreThreadReleasesTheObject) {
  run(R"(
collector = Collector()
alive = weakref.ref(collector)
bridge = Logging.create(collector)
del collector
)");
  auto logging = coreLogging("bridge");
  run("del bridge");
  run("assert alive() is not None");
  onCoreThread([owner = std::move(logging)]() mutable {
    owner->info("last words");
    owner.reset();
  });
  run("assert alive() is None");
}

// More last owners on a core thread than the interpreter's queue of pending
// calls holds: every object is still released.
TEST_F(LoggingBridges, ManyLastOwnersOnACoreThreadReleaseEveryObject) {
  run(R"(
collectors = [Collector() for _ in range(100)]
alive = [weakref.ref(c) for c in collectors]
bridges = [Logging.create(c) for c in collectors]
del collectors
)");
  std::vector<std::shared_ptr<Tavik::Logging>> owners;
  for (int i = 0; i < 100; ++i) {
    owners.push_back(coreLogging(("bridges[" + std::to_string(i) + "]").c_str()));
  }
  run("del bridges");
  onCoreThread([&owners] { owners.clear(); });
  run("assert [r for r in alive if r() is not None] == []");
}

// An exiting interpreter ends a thread that takes the interpreter lock back by
// a forced unwinding, with the thread's state already let go. Python code
// that does the same (ctypes lets the lock go around pthread_exit) ends the
// core thread inside each bridge's call: the bridge gives no thread state
// back on the way out (that aborts the process), and the lock stays free.
TEST_F(LoggingBridges, ACoreThreadEndedInsideACallIntoPythonGivesNoStateBack) {
#if defined(__SANITIZE_ADDRESS__)
  // The address checker keeps the frames that a forced unwinding leaves
  // through the interpreter (not instrumented) marked, and then reports its
  // own next use of that stack.
  GTEST_SKIP() << "a forced unwinding through the interpreter confuses the address checker";
#endif
  run(R"(
import builtins, ctypes
def end_thread(*args):
    ctypes.CDLL(None).pthread_exit(None)
class Ending:
    log = staticmethod(end_thread)
    def __getattr__(self, name):
        if name.startswith("notify_"):
            return end_thread
        raise AttributeError(name)
ending = Logging.create(Ending())
printing = LoggerPrint().logging()
observer = CommitStoreNotifying.create(Ending())
real_print = builtins.print
builtins.print = end_thread
calls = []
)");
  auto bridge = coreLogging("ending");
  auto printer = coreLogging("printing");
  Ref observerObject = eval("observer");
  ASSERT_TRUE(P_Tavik_CommitStoreNotifying_Check(observerObject.get()));
  auto observer = P_TavikShared_Get<Tavik::CommitStoreNotifying>(observerObject.get());
  const std::function<void()> calls[] = {
      [&] { bridge->error("ended"); },
      [&] { printer->error("ended"); },
      [&] { observer->notifyStateDidChange(); },
  };
  for (const auto &call : calls) {
    bool returned = false;
    onCoreThread([&] {
      call();
      returned = true;
    });
    EXPECT_FALSE(returned);
    run("calls.append(1)");
  }
  run("builtins.print = real_print\nassert calls == [1, 1, 1]");
}

} // namespace test_python_logging
