#pragma once

// The file sinks whose last share went while their thread held the
// interpreter lock, waiting to be flushed and closed by that same thread.
//
// A sink over a FIFO, a pipe or a device may wait while it flushes, perhaps
// for a Python thread of this process that drains the other end, so the
// flush runs with the interpreter lock let go. Taking the lock back may end
// the thread when the interpreter is exiting (the host unwinds it), which no
// destructor may meet: the sink's destructor only hands the core object over
// here, and the wrapper's tp_dealloc, once the object is gone, calls
// flushDeferred(), as the interpreter's own file objects close in theirs. So
// the bytes are out before the release returns, in the releasing thread: a
// process that ends at once (os._exit, a worker forked by multiprocessing)
// keeps them, and no thread is started for a release.
//
// A flush that waits ends at a signal whose Python handler raises
// (KeyboardInterrupt at Ctrl-C): what the file took stays written, the rest
// is dropped with the file closed, and the exception goes to
// sys.unraisablehook, as an exception raised while an object is released
// does; an exception that was pending when the release began stays pending.

#include <Python.h>

#include <memory>

class P_TavikStreamReleases {
public:
  // Keeps core for this thread's next flushDeferred(), which calls close(core)
  // without the interpreter lock; its failure goes unreported, as a release
  // has no caller to report to, except a wait given up at a signal (close
  // throws P_TavikPythonError, the file closed without the rest).
  static void defer(std::shared_ptr<void> core, void (*close)(void *core));

  // Flushes and closes what this thread deferred, with the interpreter lock
  // let go when the thread holds it; owner (the type of the object released)
  // names the release to sys.unraisablehook. May end the thread when the
  // interpreter is exiting: call it where a forced unwinding may pass (no
  // destructor, no noexcept function).
  static void flushDeferred(PyObject *owner) {
    if (pending() != 0) {
      flushNow(owner);
    }
  }

private:
  static int &pending() {
    static thread_local int count = 0;
    return count;
  }
  static void flushNow(PyObject *owner);
};
