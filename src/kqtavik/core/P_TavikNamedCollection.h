#pragma once

// What the name-indexed collections of pools and functions share: attribute
// access that looks a name up among the entries before the ordinary
// attributes, subscripting by name, and __dir__ of the sorted names.

#include <Python.h>

#include <string>
#include <vector>

namespace P_TavikNamedCollection {

// The entry of a name as a new reference; null without a Python error when
// there is none, null with the error set when making it failed. Core errors
// may be thrown.
using Find = PyObject *(*)(PyObject *self, const char *name);

// The UTF-8 text of a str name, or null with an error set: ValueError
// "embedded null character" for a name holding a NUL byte, which no entry
// can have (the same refusal as a "s" argument's).
const char *nameText(PyObject *name);

// tp_getattro: TypeError "attrib must be str, not %s" for a name that is no
// str; the entry when find has one; else the generic attribute lookup.
PyObject *getattro(PyObject *self, PyObject *name, Find find);
// mp_subscript: TypeError "key must be str, not %s" for a key that is no
// str; ValueError "'%s' is not a registered function" when find has none.
PyObject *subscript(PyObject *self, PyObject *key, Find find);
// A new list of names in ascending str order (code points, which is the byte
// order of their UTF-8 texts); duplicates stay.
PyObject *sortedNames(std::vector<std::string> names);

} // namespace P_TavikNamedCollection
