// kqtavik.TypeEnumerationDescriptor: the cases of an enumeration as Python
// code declares them, from which a registry makes the enumeration type.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeEnumeration.h"

// Lets Python build up the declaration of an enumeration: construct a descriptor with a name, then
// call add_case once per case. In contrast to the enumeration type itself, this one can be
// instantiated and changed from Python. The wrapper shares its core descriptor, so add_case
// changes that object in place and later calls of cases or description read the changed state.
P_TAVIK_DEFINE_SHARED(TypeEnumerationDescriptor, Tavik::TypeEnumerationDescriptor)

namespace P_Tavik_TypeEnumerationDescriptor {

using Descriptor = Tavik::TypeEnumerationDescriptor;

// The "$" makes documentation keyword-only: TypeEnumerationDescriptor("Color", documentation="x")
// is accepted, TypeEnumerationDescriptor("Color", "x") raises a TypeError. An omitted
// documentation keeps its preset empty string.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", "documentation", nullptr};
  const char *name = nullptr;
  const char *documentation = "";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|$s", const_cast<char **>(kws), &name, &documentation)) {
    return nullptr;
  }
  // The lambda captures the local pointers by reference, so it must run before this function
  // returns and must not be stored.
  return P_TavikTypeConstructed::construct<Descriptor>(type,
                                                       [&] { return Descriptor::make(name, documentation); });
}

PyObject *tp_m_description(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Descriptor>(self)->description());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The null stands for the unused second argument, which is also what the interpreter passes to a
// METH_NOARGS function.
PyObject *tp_repr(PyObject *self) { return tp_m_description(self, nullptr); }

PyObject *tp_m_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Descriptor>(self)->name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Descriptor>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Each case is wrapped by the lambda; a descriptor without cases has nothing to wrap.
PyObject *tp_m_cases(PyObject *self, PyObject *) {
  return P_TavikTypeConstructed::listOf(P_TavikShared_Get<Descriptor>(self)->cases(),
                                        [](const auto &c) { return P_Tavik_TypeEnumerationCase_New(c); });
}

// Here the format has no "$", so documentation may also be given by position: add_case("red", "x")
// works. A refusal by the core arrives as a C++ exception and is raised as a Python error; success
// returns None.
PyObject *tp_m_add_case(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"name", "documentation", nullptr};
  const char *name = nullptr;
  const char *documentation = "";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|s", const_cast<char **>(kws), &name, &documentation)) {
    return nullptr;
  }
  try {
    P_TavikShared_Get<Descriptor>(self)->addCase(name, documentation);
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn the documentation."},
    {"cases", tp_m_cases, METH_NOARGS, "cases($self)\n--\n\nReturn the list of cases."},
    {"add_case", P_TavikTypeConstructed::function(tp_m_add_case), METH_VARARGS | METH_KEYWORDS,
     "add_case($self, name, documentation=None)\n--\n\nAdd a case to the enum."},
    {"description", tp_m_description, METH_NOARGS, "description($self)\n--\n\nReturn the description."},
    {nullptr, nullptr, 0, nullptr},
};

// The first line and the "--" marker form the signature that Python exposes as __text_signature__
// and strips from __doc__.
const char tp_doc[] =
    "TypeEnumerationDescriptor(name, *, documentation=None)\n--\n\nA class used to describe the "
    "cases of an enum.";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Descriptor>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// Only the default flags are set: the type can be called, through tp_new, but without the
// base-type flag it cannot be subclassed in Python.
PyType_Spec t_spec = {"kqtavik.TypeEnumerationDescriptor", sizeof(P_TavikShared<Descriptor>), 0,
                      Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_TypeEnumerationDescriptor

bool P_Tavik_TypeEnumerationDescriptor_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeEnumerationDescriptor::t_spec,
                         &P_Tavik_TypeEnumerationDescriptor_Type);
}
