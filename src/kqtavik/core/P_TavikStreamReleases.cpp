#include "P_TavikStreamReleases.h"

#include "P_TavikError.h"
#include "P_TavikStreamUnlocked.h"

#include <cxxabi.h>

#include <utility>
#include <vector>

namespace {

struct P_TavikStreamDeferred {
  std::shared_ptr<void> core;
  void (*close)(void *);
};

// This thread's deferred sinks. A thread that ends with some left (none
// does: every tp_dealloc flushes what it deferred) closes them as it ends.
std::vector<P_TavikStreamDeferred> &streamDeferred() {
  static thread_local std::vector<P_TavikStreamDeferred> deferred;
  return deferred;
}

} // namespace

void P_TavikStreamReleases::defer(std::shared_ptr<void> core, void (*close)(void *)) {
  streamDeferred().push_back(P_TavikStreamDeferred{std::move(core), close});
  ++pending();
}

void P_TavikStreamReleases::flushNow(PyObject *owner) {
  std::vector<P_TavikStreamDeferred> closing = std::move(streamDeferred());
  streamDeferred().clear();
  pending() = 0;
  // A release may run while an exception is on its way (a frame let go as it
  // unwinds): that one stays, and the checks of the waits below start clean.
  const bool locked = PyGILState_Check() != 0;
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  if (locked) {
    PyErr_Fetch(&type, &value, &traceback);
  }
  bool interrupted = false;
  P_TavikUnlocked([&closing, &interrupted] {
    for (P_TavikStreamDeferred &entry : closing) {
      try {
        entry.close(entry.core.get());
      } catch (abi::__forced_unwind &) {
        throw;
      } catch (const P_TavikPythonError &) {
        // a signal's handler raised while the flush waited: the exception
        // is pending, and the file was closed without the rest
        interrupted = true;
      } catch (...) {
        // a flush that fails on release has no caller to tell
      }
    }
    // The core objects go here, without the lock: nothing is left to flush.
    closing.clear();
  });
  if (interrupted && locked && PyErr_Occurred() != nullptr) {
    PyErr_WriteUnraisable(owner);
  }
  if (locked) {
    PyErr_Restore(type, value, traceback);
  }
}
