// kqtavik.TypeEnumerationCase: one case of an enumeration or of its
// descriptor. Compared and hashed by identity.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeEnumeration.h"

// Wraps a single enumeration case so that Python can read its name, documentation and printed
// form. The accessors are plain reads of the shared core object, each turning a C++ exception into
// a Python error.
P_TAVIK_DEFINE_SHARED(TypeEnumerationCase, Tavik::TypeEnumerationCase)

namespace P_Tavik_TypeEnumerationCase {

using Case = Tavik::TypeEnumerationCase;

// repr() shows the core's description of the case, not just its name.
PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Case>(self)->description());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Case>(self)->name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Case>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn the documentation."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent a case for an enum type.\n\nNote: Not directly instantiable.\n";

// No comparison or hash slot is given, so the type inherits object's, which go by the identity of
// the Python wrapper. Adding a comparison slot alone would stop that inheritance and make cases
// unhashable.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Case>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Cases are handed out by enumerations and descriptors; a direct call of the type raises a
// TypeError.
PyType_Spec t_spec = {"kqtavik.TypeEnumerationCase", sizeof(P_TavikShared<Case>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_TypeEnumerationCase

bool P_Tavik_TypeEnumerationCase_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeEnumerationCase::t_spec, &P_Tavik_TypeEnumerationCase_Type);
}
