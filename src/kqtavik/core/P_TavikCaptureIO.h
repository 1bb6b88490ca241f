#pragma once

// Redirects the interpreter's standard output and standard error into one
// in-memory text buffer for as long as the capture lives. Process-wide for
// the interpreter: every thread's writes to the standard streams land in the
// buffer meanwhile. Used under the interpreter lock only.

#include <Python.h>

#include <memory>

class P_TavikCaptureIO {
  struct Token {
    explicit Token() = default;
  };

public:
  P_TavikCaptureIO(Token, PyObject *io, PyObject *buffer, PyObject *getValue, PyObject *stdOut,
                   PyObject *stdErr);
  ~P_TavikCaptureIO();
  P_TavikCaptureIO(const P_TavikCaptureIO &) = delete;
  P_TavikCaptureIO &operator=(const P_TavikCaptureIO &) = delete;

  // Starts a capture; empty when it could not start, with no Python error
  // left pending and nothing redirected.
  static std::unique_ptr<P_TavikCaptureIO> make();

  // A new str of everything written to the redirected streams so far; null
  // with the Python error set when the buffer refuses.
  PyObject *buffer() const;

private:
  // Owned references, in this order.
  PyObject *_io;
  PyObject *_buffer;
  PyObject *_getValue;
  PyObject *_stdOut;
  PyObject *_stdErr;
};
