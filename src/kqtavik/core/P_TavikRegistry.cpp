/*
 * Argument checks for the registry wrappers, which answer by bool and leave the raised exception
 * to the caller.
 */
#include "P_TavikRegistry.h"

#include "Tavik_StreamTokenBinaryCodec.h"

bool P_TavikRegistry::isArgument(PyObject *object, PyTypeObject *type, const char *name,
                                 const char *argument) {
  // The null test must come first, as PyObject_TypeCheck reads the type; instances of subclasses
  // pass too.
  if (type != nullptr && PyObject_TypeCheck(object, type)) {
    return true;
  }
  PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, not %s", argument, name, Py_TYPE(object)->tp_name);
  return false;
}

bool P_TavikRegistry::codecArgument(PyObject *object, std::shared_ptr<Tavik::StreamCodecInstancing> &codec) {
  bool ok = false;
  // Assigned even when the check fails, so codec counts only after true.
  codec = P_TavikType_CodecArgument(object, ok, Tavik::StreamTokenBinaryCodec::Instance());
  return ok;
}
