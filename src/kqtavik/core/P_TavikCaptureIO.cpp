/*
 * Redirects Python's sys.stdout and sys.stderr into one shared StringIO for as long as the object
 * lives, so both streams end up interleaved in a single text. make() installs the redirection and
 * returns null if it cannot; buffer() reads the text, and destruction restores the saved streams.
 * The interpreter lock must be held throughout, and nested captures must end in reverse order, or
 * an older stream is put back too early.
 */
#include "P_TavikCaptureIO.h"

#include <cstdio>

P_TavikCaptureIO::P_TavikCaptureIO(Token, PyObject *io, PyObject *buffer, PyObject *getValue,
                                   PyObject *stdOut, PyObject *stdErr)
    : _io(io), _buffer(buffer), _getValue(getValue), _stdOut(stdOut), _stdErr(stdErr) {}

// The streams are restored before the references that keep them alive are dropped.
P_TavikCaptureIO::~P_TavikCaptureIO() {
  PySys_SetObject("stdout", _stdOut);
  PySys_SetObject("stderr", _stdErr);
  Py_XDECREF(_stdErr);
  Py_XDECREF(_stdOut);
  Py_XDECREF(_getValue);
  Py_XDECREF(_buffer);
  Py_XDECREF(_io);
}

std::unique_ptr<P_TavikCaptureIO> P_TavikCaptureIO::make() {
  PyObject *io = PyImport_ImportModule("io");
  if (io == nullptr) {
    std::fputs("PANIC: PyImport_ImportModule Failed.\n", stdout);
    if (PyErr_Occurred()) {
      std::fputs("PANIC: Python Error was not previously cleared.\n", stdout);
      std::fflush(stdout);
      PyErr_Print();
    }
    std::fflush(stdout);
    return nullptr;
  }
  // From here on a failure redirects nothing and leaves no error behind.
  PyObject *buffer = PyObject_CallMethod(io, "StringIO", nullptr);
  PyObject *getValue = buffer != nullptr ? PyObject_GetAttrString(buffer, "getvalue") : nullptr;
  PyObject *stdOut = PySys_GetObject("stdout");
  PyObject *stdErr = PySys_GetObject("stderr");
  if (getValue == nullptr || stdOut == nullptr || stdErr == nullptr) {
    PyErr_Clear();
    Py_XDECREF(getValue);
    Py_XDECREF(buffer);
    Py_DECREF(io);
    return nullptr;
  }
  // PySys_GetObject returns borrowed references; without these the redirection could free the
  // original streams.
  Py_INCREF(stdOut);
  Py_INCREF(stdErr);
  // The first call may have succeeded when the second fails, so both streams are put back.
  if (PySys_SetObject("stdout", buffer) < 0 || PySys_SetObject("stderr", buffer) < 0) {
    PyErr_Clear();
    PySys_SetObject("stdout", stdOut);
    PySys_SetObject("stderr", stdErr);
    Py_DECREF(stdErr);
    Py_DECREF(stdOut);
    Py_DECREF(getValue);
    Py_DECREF(buffer);
    Py_DECREF(io);
    return nullptr;
  }
  return std::make_unique<P_TavikCaptureIO>(Token{}, io, buffer, getValue, stdOut, stdErr);
}

// Returns a new reference to all text captured so far, without clearing it, or null with a Python
// error set.
PyObject *P_TavikCaptureIO::buffer() const { return PyObject_CallNoArgs(_getValue); }
