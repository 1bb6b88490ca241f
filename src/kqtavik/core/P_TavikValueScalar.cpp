/*
 * Puts a constant on a Python type, consuming the caller's reference and dropping any error.
 */
#include "P_TavikValueScalar.h"

void P_TavikValueScalar::setConstant(PyTypeObject *type, const char *name, PyObject *constant) {
  if (constant == nullptr || PyObject_SetAttrString(reinterpret_cast<PyObject *>(type), name, constant) < 0) {
    PyErr_Clear();
  }
  Py_XDECREF(constant);
}
