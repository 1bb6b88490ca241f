// kqtavik.PathComponent: one step of a path, its kind and its value, shared
// with the path it came from.

#include "P_TavikPath.h"
#include "P_TavikWrapper.h"

#include "Tavik_PathComponentType.h"
#include "Tavik_Value.h"

// Exposes one component of a path to Python as an object that can be read but not changed, sharing
// ownership of the core component. The repr, type and value methods reach that component through
// held, and their exceptions are turned into Python errors before control returns to the
// interpreter. The kind leaves as a string and the value as a copy.
P_TAVIK_DEFINE_SHARED(PathComponent, Tavik::PathComponent)

namespace P_Tavik_PathComponent {

using P_TavikPath::Kwargs;

const std::shared_ptr<Tavik::PathComponent> &held(PyObject *self) {
  return P_TavikShared_Get<Tavik::PathComponent>(self);
}

PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(held(self)->description());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_type(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(Tavik::StringHelper::str(held(self)->type));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_value(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"encoded", nullptr};
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|p", const_cast<Kwargs>(kws), &encoded)) {
    return nullptr;
  }
  // A component may carry no value; that case gives None here, so that Value::copy below is not
  // handed a null pointer.
  const auto &value = held(self)->value;
  if (!value) {
    Py_RETURN_NONE;
  }
  try {
    // The component still belongs to its path, so the caller gets a copy: changing the result
    // leaves the path as it was.
    return P_TavikWrapper::wrapValueEncoded(Tavik::Value::copy(value), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    {"type", tp_m_type, METH_NOARGS, "type($self)\n--\n\nReturn the name of the kind of the component."},
    {"value", P_TavikFunction(tp_m_value), METH_VARARGS | METH_KEYWORDS,
     "value($self, *, encoded=True)\n--\n\nReturn the value of the component."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "A class used to represent a component of a Path.\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Tavik::PathComponent>)},
    {Py_tp_repr, reinterpret_cast<void *>(tp_repr)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The size must be that of the same P_TavikShared type that the dealloc slot destroys. Calling the
// type from Python raises TypeError, so instances come from C++ only.
PyType_Spec t_spec = {"kqtavik.PathComponent", sizeof(P_TavikShared<Tavik::PathComponent>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, t_slots};

} // namespace P_Tavik_PathComponent

bool P_Tavik_PathComponent_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_PathComponent::t_spec, &P_Tavik_PathComponent_Type);
}
