/*
 * Turns a Python sequence of type wrappers into core types, stopping at the first item that fails.
 */
#include "P_TavikTypeConstructed.h"

bool P_TavikTypeConstructed::typesOf(PyObject *sequence, std::vector<std::shared_ptr<Tavik::Type>> &types) {
  Py_ssize_t length = PySequence_Size(sequence);
  if (length < 0) {
    return false;
  }
  types.reserve(static_cast<size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyObject *item = PySequence_GetItem(sequence, i);
    if (item == nullptr) {
      return false;
    }
    auto type = P_TavikWrapper::unwrapTypeOrPyErr(item);
    Py_DECREF(item);
    if (!type) {
      return false;
    }
    // Items converted before a later failure stay in types.
    types.push_back(std::move(type));
  }
  return true;
}
