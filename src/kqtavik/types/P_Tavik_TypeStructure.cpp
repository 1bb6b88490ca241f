// kqtavik.TypeStructure: a structure type made by a registry.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeStructure.h"

// Shows a registry's structure type to Python: its name and documentation, its fields, and whether
// it is compact. Fields can be listed together or looked up by name, and both ways return them
// wrapped as TypeStructureField objects. The two name lookups run through one helper, whose flag
// selects between None and an exception for a missing field. All state lives in the shared core
// object, which the methods written out here only read.
P_TAVIK_DEFINE_SHARED(TypeStructure, Tavik::TypeStructure)

namespace P_Tavik_TypeStructure {

using Structure = Tavik::TypeStructure;

PyObject *tp_m_type_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapTypeName(P_TavikTypeConstructed::held<Structure>(self)->typeName());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikTypeConstructed::held<Structure>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The core's fields are passed to listOf together with the function that wraps one of them, so the
// conversion of a field is stated only here and in lookUp.
PyObject *tp_m_fields(PyObject *self, PyObject *) {
  return P_TavikTypeConstructed::listOf(P_TavikTypeConstructed::held<Structure>(self)->fields(),
                                        [](const auto &f) { return P_Tavik_TypeStructureField_New(f); });
}

// query / check: the field of a name, or None / the core's refusal.
PyObject *lookUp(PyObject *self, PyObject *args, PyObject *kwargs, bool check) {
  static const char *kws[] = {"field_name", nullptr};
  const char *name = nullptr;
  // On a missing, extra or non-string argument the parser has already set the Python error, so
  // returning null is enough.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<char **>(kws), &name)) {
    return nullptr;
  }
  try {
    // The reference avoids copying the shared pointer; self keeps the structure alive during the
    // call.
    const auto &type = P_TavikTypeConstructed::held<Structure>(self);
    // The flag decides who reports an unknown field: check throws, and the catch block raises it
    // in Python; query returns null, which the next test turns into None. With fields x and y,
    // query("z") gives None and check("z") raises.
    auto found = check ? type->check(name) : type->query(name);
    if (!found) {
      Py_RETURN_NONE;
    }
    // Moving passes on this function's hold on the field, which is not needed after this point.
    return P_Tavik_TypeStructureField_New(std::move(found));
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

PyObject *tp_m_is_compact(PyObject *self, PyObject *) {
  return PyBool_FromLong(P_TavikTypeConstructed::held<Structure>(self)->isCompact());
}

// The flags must fit each function's parameters: METH_NOARGS entries are called with self and
// null, the keyword entries with self, a tuple and a dict or null. A mismatch would not be caught
// at compile time.
PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(Structure),
    {"type_name", tp_m_type_name, METH_NOARGS, "type_name($self)\n--\n\nReturn a TypeName."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn The documentation."},
    {"fields", tp_m_fields, METH_NOARGS, "fields($self)\n--\n\nReturn the list of fields."},
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(Structure, TypeStructure, "Return a type struct or raise."),
    {"query", P_TavikTypeConstructed::function(tp_m_query), METH_VARARGS | METH_KEYWORDS,
     "query($self, field_name)\n--\n\nReturn the field or None."},
    {"check", P_TavikTypeConstructed::function(tp_m_check), METH_VARARGS | METH_KEYWORDS,
     "check($self, field_name)\n--\n\nReturn the field or raise."},
    {"is_compact", tp_m_is_compact, METH_NOARGS, "is_compact($self)\n--\n\nReturn True the type is compact."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a struct type.\n\nNote: Not directly instantiable.\n";

// Cleanup, repr and comparison are shared templates instantiated for this core type; the zero
// entry ends the list.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Structure>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_repr<Structure>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_richcompare<Structure>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size and the dealloc slot must name the same wrapper template, because one reserves the
// memory that the other tears down.
PyType_Spec t_spec = {"kqtavik.TypeStructure", sizeof(P_TavikShared<Structure>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_TypeStructure

// Passes the address of the type pointer along with the spec and hands the success flag back to
// the module setup.
bool P_Tavik_TypeStructure_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeStructure::t_spec, &P_Tavik_TypeStructure_Type);
}
