// kqtavik.ValueVoid: the one void value; every object wraps the same core value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueVoid.h"

// Gives Python a wrapper type for the void value. Construction allocates a fresh Python object
// each time around the shared core instance, so two wrappers can be different objects while
// holding the same value.
P_TAVIK_DEFINE_SHARED(ValueVoid, Tavik::ValueVoid)

namespace P_Tavik_ValueVoid {

using Void = Tavik::ValueVoid;

// Every argument is ignored.
PyObject *tp_new(PyTypeObject *type, PyObject *, PyObject *) {
  try {
    return P_TavikValueScalar::allocate<Void>(type, Void::Instance());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A wrapper, not None.
PyObject *tp_m_encoded(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapValue(P_TavikValueScalar::held<Void>(self));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(Void),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(Void, ValueVoid, "Return void or raise."),
    {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\nReturn Python None."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(Void),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "A class used to represent a value of type void. Seamless with Python None. Or\nuse "
                      "Value.create(Type.VOID).\n\nNote: Not directly instantiable.\n";

PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(Void, tp_doc), {0, nullptr}};
// The object holds only a shared pointer to the core value, and the size given here must match
// that wrapper.
PyType_Spec t_spec = {"kqtavik.ValueVoid", sizeof(P_TavikShared<Void>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_ValueVoid

bool P_Tavik_ValueVoid_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueVoid::t_spec, &P_Tavik_ValueVoid_Type);
}
