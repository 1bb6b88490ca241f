#include "P_TavikError.h"

#include "Tavik_Error.h"

#include <cxxabi.h>

#include <exception>

PyObject *P_TavikError = nullptr;

bool P_TavikError_Add(PyObject *module) {
  P_TavikError = PyErr_NewException("kqtavik.TavikError", nullptr, nullptr);
  if (P_TavikError == nullptr) {
    return false;
  }
  // The module takes its own reference; the global keeps ours.
  if (PyModule_AddObjectRef(module, "TavikError", P_TavikError) < 0) {
    Py_CLEAR(P_TavikError);
    return false;
  }
  return true;
}

namespace {

// Before the exception class exists (a failed registration) errors still
// reach Python, as RuntimeError.
PyObject *tavikErrorClass() { return P_TavikError != nullptr ? P_TavikError : PyExc_RuntimeError; }

} // namespace

// The host's forced unwinding carries no object, so the handler that passes it
// on binds its reference to none: the undefined-behaviour checker's null check
// is off here, where that binding is the documented way to catch it.
__attribute__((no_sanitize("null"))) void P_TavikError_Raise() {
  try {
    throw;
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (const P_TavikPythonError &) {
    if (!PyErr_Occurred()) {
      PyErr_SetString(tavikErrorClass(), "unknown exception");
    }
  } catch (const Tavik::Error &error) {
    PyObject *type = error.code == -1   ? PyExc_KeyError
                     : error.code == -2 ? PyExc_IndexError
                                        : tavikErrorClass();
    // The text is an argument, never a format: it may hold '%'.
    PyErr_Format(type, "%s", error.what());
  } catch (const std::exception &error) {
    PyErr_Format(tavikErrorClass(), "exception %s", error.what());
  } catch (...) {
    PyErr_SetString(tavikErrorClass(), "unknown exception");
  }
}

bool P_TavikError_PendingIsFatal() {
  PyObject *pending = PyErr_Occurred();
  return pending != nullptr && (!PyErr_GivenExceptionMatches(pending, PyExc_Exception) ||
                                PyErr_GivenExceptionMatches(pending, PyExc_MemoryError));
}
