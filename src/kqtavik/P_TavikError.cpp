#include "P_TavikError.h"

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
