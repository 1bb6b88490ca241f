// kqtavik.TypeConcept: a concept of a registry, optionally refining a parent.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeConcept.h"

// Gives Python access to one concept: its name, its documentation, its parent and its relation to
// another concept. Every method works on the core object held by the wrapper, and following parent
// step by step from Python climbs the chain until None. The type object registered at the end also
// serves is_member as its argument check, so registration has to come before any use.
P_TAVIK_DEFINE_SHARED(TypeConcept, Tavik::TypeConcept)

namespace P_Tavik_TypeConcept {

using Concept = Tavik::TypeConcept;

PyObject *tp_m_type_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapTypeName(P_TavikTypeConstructed::held<Concept>(self)->typeName());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikTypeConstructed::held<Concept>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A concept without a parent holds a null pointer, which becomes None here, so wrap is reached
// only with a real concept.
PyObject *tp_m_parent(PyObject *self, PyObject *) {
  const auto &parent = P_TavikTypeConstructed::held<Concept>(self)->parent();
  if (!parent) {
    Py_RETURN_NONE;
  }
  return P_TavikTypeConstructed::wrap(parent);
}

// Both sides must be concepts: self by the method binding, the argument by the "O!" check. Any
// other argument, None included, gives a TypeError before the core is asked.
PyObject *tp_m_is_member(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_concept", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<char **>(kws), P_Tavik_TypeConcept_Type,
                                   &object)) {
    return nullptr;
  }
  // The parsed object is a borrowed reference that the caller's arguments keep alive, so it is not
  // released here.
  const auto &other = P_TavikTypeConstructed::held<Concept>(object);
  return PyBool_FromLong(P_TavikTypeConstructed::held<Concept>(self)->isMember(other));
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(Concept),
    {"type_name", tp_m_type_name, METH_NOARGS, "type_name($self)\n--\n\nReturn a TypeName."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn the documentation."},
    {"parent", tp_m_parent, METH_NOARGS, "parent($self)\n--\n\nReturn the parent concept or None."},
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(Concept, TypeConcept, "Return a concept or raise."),
    {"is_member", P_TavikTypeConstructed::function(tp_m_is_member), METH_VARARGS | METH_KEYWORDS,
     "is_member($self, type_concept)\n--\n\nReturn True if type_concept is related."},
    {nullptr, nullptr, 0, nullptr},
};

// Unlike the method docs, this text has no signature line before a "--" marker, as there is no
// constructor to describe.
const char tp_doc[] = "A class used to represent a concept type.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Concept>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_repr<Concept>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_richcompare<Concept>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The part of the name before the dot becomes the type's __module__. Instantiation is disallowed,
// so calling the type from Python raises a TypeError.
PyType_Spec t_spec = {"kqtavik.TypeConcept", sizeof(P_TavikShared<Concept>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_TypeConcept

bool P_Tavik_TypeConcept_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeConcept::t_spec, &P_Tavik_TypeConcept_Type);
}
