// kqtavik.TypeClub: a named set of concepts of a registry. The registry adds
// members to the shared club in place, so every wrapper sees them.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"

// Lets Python read a core club: each method below takes the shared club out of its wrapper, asks
// it directly and converts the answer to a Python object. Nothing is stored on the Python side, so
// an answer reflects the club at the time of the call. Instances come from C++ code alone, since
// the type refuses to be called, and the function at the end registers the type with the module.
P_TAVIK_DEFINE_SHARED(TypeClub, Tavik::TypeClub)

namespace P_Tavik_TypeClub {

using Club = Tavik::TypeClub;

// A C++ exception must not unwind through the interpreter's C frames, so all are caught here; the
// null return tells Python that an error has been set.
PyObject *tp_m_type_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapTypeName(P_TavikTypeConstructed::held<Club>(self)->typeName());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikTypeConstructed::held<Club>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// "O!" accepts only an instance of the concept type and otherwise leaves a TypeError set. That
// check has to come first, because the typed access below relies on the object really holding a
// concept.
PyObject *tp_m_is_member(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"type_concept", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!", const_cast<char **>(kws), P_Tavik_TypeConcept_Type,
                                   &object)) {
    return nullptr;
  }
  const auto &concept_ = P_TavikShared_Get<Tavik::TypeConcept>(object);
  return PyBool_FromLong(P_TavikTypeConstructed::held<Club>(self)->isMember(concept_));
}

// The club is asked again at each call, so concepts added since an earlier call are included.
PyObject *tp_m_members(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapTypeConcepts(P_TavikTypeConstructed::held<Club>(self)->members());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_TYPE_CONSTRUCTED_HEAD_METHODS(Club),
    {"type_name", tp_m_type_name, METH_NOARGS, "type_name($self)\n--\n\nReturn a TypeName."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn the documentation."},
    {"is_member", P_TavikTypeConstructed::function(tp_m_is_member), METH_VARARGS | METH_KEYWORDS,
     "is_member($self, type_concept)\n--\n\nReturn True type_concept is a member."},
    {"members", tp_m_members, METH_NOARGS, "members($self)\n--\n\nReturn the list of concepts."},
    P_TAVIK_TYPE_CONSTRUCTED_CAST_METHOD(Club, TypeClub, "Return a type club or raise."),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a club type.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Club>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_repr<Club>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(P_TavikTypeConstructed::tp_richcompare<Club>)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The instance size must match the wrapper template that the dealloc slot is instantiated with.
// Without the flag, the type would inherit object's constructor and Python could make a wrapper
// that no C++ code had filled.
PyType_Spec t_spec = {"kqtavik.TypeClub", sizeof(P_TavikShared<Club>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_TypeClub

bool P_Tavik_TypeClub_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeClub::t_spec, &P_Tavik_TypeClub_Type);
}
