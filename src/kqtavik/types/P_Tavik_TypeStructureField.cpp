// kqtavik.TypeStructureField: one field of a structure or of its descriptor.
// Compared and hashed by identity.

#include "P_TavikTypeConstructed.h"

#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"

// Gives Python a read-only view of one structure field: a wrapper holds a shared pointer to the
// core field, and its methods read it on each call and convert the answer to a Python object.
// Wrappers come from native code, such as the descriptor's list of fields, not from a Python call.
P_TAVIK_DEFINE_SHARED(TypeStructureField, Tavik::TypeStructureField)

namespace P_Tavik_TypeStructureField {

using Field = Tavik::TypeStructureField;

PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Field>(self)->description());
  } catch (...) {
    // A C++ exception must not unwind through the interpreter's C frames, so it becomes a Python
    // error here and null reports it.
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_name(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Field>(self)->name());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_type(PyObject *self, PyObject *) {
  return P_TavikTypeConstructed::wrap(P_TavikShared_Get<Field>(self)->type());
}

// A copy of the default: the field's own value never reaches Python.
PyObject *tp_m_default_value(PyObject *self, PyObject *) {
  try {
    const auto &value = P_TavikShared_Get<Field>(self)->defaultValue();
    // A field declared by type alone has no default, so the pointer is null and is answered with
    // None before any copy is attempted.
    if (!value) {
      Py_RETURN_NONE;
    }
    return P_TavikWrapper::wrapValueOrEncode(Tavik::Value::copy(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_documentation(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikShared_Get<Field>(self)->documentation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"name", tp_m_name, METH_NOARGS, "name($self)\n--\n\nReturn the name."},
    {"type", tp_m_type, METH_NOARGS, "type($self)\n--\n\nReturn the type."},
    {"default_value", tp_m_default_value, METH_NOARGS,
     "default_value($self)\n--\n\nReturn the default value or None."},
    {"documentation", tp_m_documentation, METH_NOARGS,
     "documentation($self)\n--\n\nReturn the documentation."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a field for a struct.\n\nNote: Not directly instantiable.\n";

// Without comparison and hash slots the type inherits those of object, which go by identity.
// Adding only a comparison slot would make fields unhashable.
PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Field>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size must stay that of the shared wrapper, since the methods and the deallocator treat the
// object as one.
PyType_Spec t_spec = {"kqtavik.TypeStructureField", sizeof(P_TavikShared<Field>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_TypeStructureField

bool P_Tavik_TypeStructureField_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_TypeStructureField::t_spec, &P_Tavik_TypeStructureField_Type);
}
