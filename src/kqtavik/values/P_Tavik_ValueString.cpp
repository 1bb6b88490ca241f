// kqtavik.ValueString: an immutable string value.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueString.h"

using Tavik::ValueString;

// Exposes the C++ string value to Python as a type assembled from the shared scalar templates and
// macros. Construction hands construct two ways to get a value, a decoder for an argument that was
// passed and a maker of the empty string for one that was not, and encoded turns the held string
// back into a Python str. The method and slot tables take effect only when AddObject registers the
// spec, which has to come before the EMPTY constant is attached to the type.
P_TAVIK_DEFINE_SHARED(ValueString, Tavik::ValueString)

namespace P_Tavik_ValueString {

// Only a missing argument gives the empty string: None is decoded, and refused.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueScalar::construct<ValueString>(
      type, args, kwargs, "value", "P_Tavik_ValueString.tp_new", false,
      [](P_TavikDecoderContext &context, PyObject *object) {
        return P_TavikDecoderHelper::decodeString(context, object);
      },
      [] { return ValueString::Empty(); });
}

PyObject *tp_m_encoded(PyObject *self, PyObject *) {
  // A C++ exception must not unwind into the interpreter, so whatever the conversion throws
  // becomes a Python error, and null tells the caller that one is set.
  try {
    return P_TavikWrapper::wrapString(P_TavikValueScalar::held<ValueString>(self)->value);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueString),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueString, ValueString, "Return a string or raise."),
    {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\nReturn a Python str."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueString),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueString(initial_value=None)\n--\n\nA class used to represent a value of type "
    "string.\nSeamless with a Python str.\n\nOr use Value.create(Type.STRING [, initial_value]).";

PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(ValueString, tp_doc), {0, nullptr}};
PyType_Spec t_spec = {"kqtavik.ValueString", sizeof(P_TavikShared<ValueString>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueString

bool P_Tavik_ValueString_AddObject(PyObject *module) {
  if (!P_TavikType_Add(module, &P_Tavik_ValueString::t_spec, &P_Tavik_ValueString_Type)) {
    return false;
  }
  // This reads the type pointer whose address was passed to P_TavikType_Add above, so the two
  // steps cannot be swapped.
  P_TavikValueScalar::setConstant(P_Tavik_ValueString_Type, "EMPTY",
                                  P_Tavik_ValueString_New(ValueString::Empty()));
  return true;
}
