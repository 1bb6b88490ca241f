// kqtavik.TypeEnumeration: an enumeration type made by a registry.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeEnumeration.h"

// Presents a registry's enumeration type to Python, with its cases as a list or one at a time by
// name. The two lookups by name share one helper and differ only in how a missing name is
// reported: query gives None, check raises. Cases leave here wrapped as TypeEnumerationCase
// objects, so that type must be registered as well before a case can be returned. The methods
// written out here only read the enumeration.
P_TAVIK_DEFINE_SHARED(TypeEnumeration, Tavik::TypeEnumeration)

namespace P_Tavik_TypeEnumeration {

using Enumeration = Tavik::TypeEnumeration;

PyObject *tp_m_type_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapTypeName(P_TavikTypeConstructed::held<Enumeration>(self)->typeName());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikTypeConstructed::held<Enumeration>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The lambda wraps one case at a time, and listOf gathers the results into the Python list.
PyObject *tp_m_cases(PyObject *self, PyObject *) {
  return P_TavikTypeConstructed::listOf(P_TavikTypeConstructed::held<Enumeration>(self)->cases(),
                                        [](const auto &c) { return P_Tavik_TypeEnumerationCase_New(c); });
}

// query / check: the case of a name, or None / the core's refusal.
PyObject *lookUp(PyObject *self, PyObject *args, PyObject *kwargs, bool check) {
  // The parser needs the closing null to find the end of the keyword names.
  static const char *kws[] = {"name", nullptr};
  const char *name = nullptr;
  // "s" takes a str without embedded null characters and refuses None. The resulting pointer
  // belongs to that str, so it is valid only as long as the arguments are, which covers this call.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<char **>(kws), &name)) {
    return nullptr;
  }
  try {
    const auto &type = P_TavikTypeConstructed::held<Enumeration>(self);
    // Both branches give the same pointer type, so one path handles either result. For an unknown
    // name, query yields null and ends in None, while check throws and ends in the catch block as
    // a Python error.
    auto found = check ? type->check("", name) : type->query(name);
    if (!found) {
      Py_RETURN_NONE;
    }
    // The local pointer is not used again, so its share in the case is moved into the new wrapper.
    return P_Tavik_TypeEnumerationCase_New(std::move(found));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_query(PyObject *self, PyObject *args, PyObject *kwargs) {
  return lookUp(self, args, kwargs, false);
}
PyObject *tp_m_check(PyObject *self, PyObject *args, PyObject *kwargs) {
  return lookUp(self, args, kwargs, true);
}

// Functions that take keywords have three parameters, while the table's field is typed for two;
// function() adapts them, and METH_KEYWORDS tells the interpreter to call them with all three. The
// all-null entry ends the table.
PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(Enumeration),
    {"type_name", tp_m_type_name, METH_NOARGS, "type_name($self)\n--\n\nReturn a TypeName."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn the documentation."},
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(Enumeration, TypeEnumeration, "Return a type enum or raise."),
    {"cases", tp_m_cases, METH_NOARGS, "cases($self)\n--\n\nReturn the list of cases."},
    {"query", P_TavikTypeConstructed::function(tp_m_query), METH_VARARGS | METH_KEYWORDS,
     "query($self, name)\n--\n\nReturn the case or None."},
    {"check", P_TavikTypeConstructed::function(tp_m_check), METH_VARARGS | METH_KEYWORDS,
     "check($self, name)\n--\n\nReturn the case or raise."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent an enum type.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Enumeration>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_repr<Enumeration>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_richcompare<Enumeration>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Calling the type from Python raises a TypeError; wrappers are made from C++ around an existing
// enumeration.
PyType_Spec t_spec = {"kqtavik.TypeEnumeration", sizeof(P_TavikShared<Enumeration>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_TypeEnumeration

bool P_Tavik_TypeEnumeration_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeEnumeration::t_spec, &P_Tavik_TypeEnumeration_Type);
}
