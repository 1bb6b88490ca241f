#pragma once

// Calls into Python from any thread: a server's client thread that logs, a
// store that notifies its observer.
//
// The exiting interpreter ends every other thread that then waits for the
// interpreter lock, by a forced unwinding (the host's pthread_exit) out of
// the call that takes the lock: PyGILState_Ensure, or the Python code of the
// call itself when it lets the lock go and takes it back. Such a thread owns
// no thread state any more, so nothing may give one back on its way out
// (PyGILState_Release then aborts the process), and no destructor or noexcept
// function may wait for the lock (a forced unwinding cannot leave one). So:
// - nothing is called once the interpreter has begun to end;
// - run() gives the lock back only when its call returned or raised, never
//   while the thread is being ended;
// - a destructor never takes the lock: releaseReference() hands a reference
//   that it cannot drop at once to the interpreter's main thread.

#include <Python.h>

#include <cxxabi.h>

#include <utility>

class P_TavikInterpreterScope {
public:
  // Whether the interpreter runs and has not begun to end: a thread that
  // would take the lock now is not ended for it.
  static bool available() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsInitialized() && !Py_IsFinalizing();
#else
    return Py_IsInitialized() && !_Py_IsFinalizing();
#endif
  }

  // f() with the interpreter lock, from whatever thread, and answers true;
  // answers false without calling f when the interpreter is not available.
  // An error pending on entry is set aside and put back on exit, any error
  // raised in between is cleared. May end the thread (the interpreter's
  // exit): call it where a forced unwinding may pass.
  template <class F> __attribute__((no_sanitize("null"))) static bool run(F &&f) {
    if (!available()) {
      return false;
    }
    P_TavikInterpreterScope scope;
    try {
      dropReleased();
      std::forward<F>(f)();
    } catch (abi::__forced_unwind &) {
      // The interpreter ends this thread: it has no thread state to give back.
      scope._ended = true;
      throw;
    }
    return true;
  }

  // Drops object (and clears the pointer), from whatever thread and in a
  // destructor too: at once when this thread holds the interpreter lock,
  // else later, on the interpreter's main thread or in the next run(). Once
  // the interpreter has begun to end the reference is left to the end of the
  // process.
  static void releaseReference(PyObject *&object);

  // Drops the references that releaseReference() handed over; the caller
  // holds the interpreter lock, where a forced unwinding may pass.
  static void dropReleased();

  P_TavikInterpreterScope(const P_TavikInterpreterScope &) = delete;
  P_TavikInterpreterScope &operator=(const P_TavikInterpreterScope &) = delete;

private:
  P_TavikInterpreterScope();
  ~P_TavikInterpreterScope();

  PyGILState_STATE _state;
  bool _ended = false;
  PyObject *_type = nullptr;
  PyObject *_value = nullptr;
  PyObject *_traceback = nullptr;
};
