/*
 * Resolves string names to entries for attribute access and subscripting, with the caller's find
 * function doing the lookup. Both paths check for str, take the UTF-8 text and call find through
 * one wrapper that turns C++ exceptions into Python errors, since none may cross the interpreter's
 * C frames. They differ only when nothing is found.
 */
#include "P_TavikNamedCollection.h"

#include "P_TavikError.h"
#include "P_TavikWrapper.h"

#include <algorithm>
#include <cstring>

namespace P_TavikNamedCollection {

namespace {
// The entry of a str name, core errors translated; null without an error
// when there is none.
PyObject *findEntry(PyObject *self, const char *text, Find find) {
  try {
    return find(self, text);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}
} // namespace

const char *nameText(PyObject *name) {
  Py_ssize_t size = 0;
  const char *text = PyUnicode_AsUTF8AndSize(name, &size);
  // A C string ends at its first NUL: "a\0b" has size 3 but strlen 1, and would otherwise be
  // looked up as "a".
  if (text != nullptr && std::strlen(text) != static_cast<size_t>(size)) {
    PyErr_SetString(PyExc_ValueError, "embedded null character");
    return nullptr;
  }
  return text;
}

PyObject *getattro(PyObject *self, PyObject *name, Find find) {
  if (!PyUnicode_Check(name)) {
    PyErr_Format(PyExc_TypeError, "attrib must be str, not %s", Py_TYPE(name)->tp_name);
    return nullptr;
  }
  const char *text = nameText(name);
  if (text == nullptr) {
    return nullptr;
  }
  PyObject *entry = findEntry(self, text, find);
  // A null entry with an error pending is a failure and must not fall through to the generic
  // lookup, which serves only names that find does not know.
  if (entry != nullptr || PyErr_Occurred()) {
    return entry;
  }
  return PyObject_GenericGetAttr(self, name);
}

PyObject *subscript(PyObject *self, PyObject *key, Find find) {
  if (!PyUnicode_Check(key)) {
    PyErr_Format(PyExc_TypeError, "key must be str, not %s", Py_TYPE(key)->tp_name);
    return nullptr;
  }
  const char *text = nameText(key);
  if (text == nullptr) {
    return nullptr;
  }
  PyObject *entry = findEntry(self, text, find);
  // Only a plain miss gets this message; an error from find is passed on unchanged.
  if (entry == nullptr && !PyErr_Occurred()) {
    PyErr_Format(PyExc_ValueError, "'%s' is not a registered function", text);
  }
  return entry;
}

PyObject *sortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return P_TavikWrapper::wrapVectorOfString(names);
}

} // namespace P_TavikNamedCollection
