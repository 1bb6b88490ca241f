/*
 * Checks a Python argument against a wrapper type and leaves a TypeError pending when it does not
 * match.
 */
#include "P_TavikRegistry.h"

bool P_TavikRegistry::isArgument(PyObject *object, PyTypeObject *type, const char *name,
                                 const char *argument) {
  // The null test must come first, since PyObject_TypeCheck needs a real type object; a null type
  // refuses every object.
  if (type != nullptr && PyObject_TypeCheck(object, type)) {
    return true;
  }
  PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, not %s", argument, name, Py_TYPE(object)->tp_name);
  return false;
}
