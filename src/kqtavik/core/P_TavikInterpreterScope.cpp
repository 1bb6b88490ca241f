#include "P_TavikInterpreterScope.h"

P_TavikInterpreterScope::P_TavikInterpreterScope() : _state(PyGILState_Ensure()) {
  PyErr_Fetch(&_type, &_value, &_traceback);
}

P_TavikInterpreterScope::~P_TavikInterpreterScope() {
  if (_ended) {
    return;
  }
  PyErr_Clear();
  PyErr_Restore(_type, _value, _traceback);
  PyGILState_Release(_state);
}

void P_TavikInterpreterScope::releaseReference(PyObject *&object) {
  PyObject *released = object;
  object = nullptr;
  if (released == nullptr || !Py_IsInitialized()) {
    return;
  }
  if (PyGILState_Check()) {
    Py_DECREF(released);
    return;
  }
  // Waiting for the lock here could meet the interpreter's exit inside a
  // destructor; the main thread drops the reference at its next chance.
  if (available()) {
    Py_AddPendingCall(
        [](void *pending) {
          Py_DECREF(static_cast<PyObject *>(pending));
          return 0;
        },
        released);
  }
}
