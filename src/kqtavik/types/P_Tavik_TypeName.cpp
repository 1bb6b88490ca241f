// kqtavik.TypeName: the name of a type, a namespace and a name; a hashable,
// totally ordered copy of the core TypeName.

#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"

using Tavik::TypeName;

// Makes type names usable as Python values that can be printed, compared, sorted and used as dict
// keys. The wrapper holds its own copy of the name, which the methods read through one small
// accessor. Equality and hash both come from the core class and have to agree: names that compare
// equal must hash equal, or dict lookups would miss them.
P_TAVIK_DEFINE_COPY(TypeName, Tavik::TypeName)

namespace P_Tavik_TypeName {

// The reference points into the Python object, so it must not outlive self.
const TypeName &held(PyObject *self) { return P_TavikCopy_Get<TypeName>(self); }

// Objects come only from P_Tavik_TypeName_New: a call of the type would make
// one without a name, so it is refused.
PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  // Setting a slot of its own keeps the type from inheriting object's constructor.
  PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
  return nullptr;
}

PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(held(self).representation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A type that defines comparison does not inherit a hash, so this slot is required. The
// interpreter reads -1 as an error, so that value must not be returned for a valid name.
Py_hash_t tp_hash(PyObject *self) { return P_TavikWrapper::hash(held(self).hash()); }

// For an object of another type, NotImplemented lets Python try the other operand; after that ==
// falls back to identity and < raises a TypeError.
PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  if (!P_Tavik_TypeName_Check(other)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const TypeName &a = held(self);
  const TypeName &b = held(other);
  bool result = false;
  switch (op) {
  case Py_LT: result = a < b; break;
  // The six operators are built from the core's <, == and != alone. For a >= b, the test is b < a
  // or a == b, so equal names satisfy both <= and >=.
  case Py_LE: result = a < b || a == b; break;
  case Py_EQ: result = a == b; break;
  case Py_NE: result = a != b; break;
  case Py_GT: result = b < a; break;
  case Py_GE: result = b < a || a == b; break;
  }
  return PyBool_FromLong(result);
}

PyObject *tp_m_name_space(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapNameSpace(held(self).nameSpace());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(held(self).name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"name_space", tp_m_name_space, METH_NOARGS, "name_space($self)\n--\n\nReturn the namespace."},
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to describe the name of a type.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikCopy_Dealloc<TypeName>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_hash, reinterpret_cast<void *>(tp_hash)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.TypeName", sizeof(P_TavikCopy<TypeName>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_TypeName

bool P_Tavik_TypeName_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeName::t_spec, &P_Tavik_TypeName_Type);
}
