// kqtavik.ValueBool: an immutable bool value, one of the two core constants.

#include "P_TavikValueScalar.h"

#include "Tavik_ValueScalar.h"

using Tavik::ValueBool;

// Exposes the two bool constants to Python. Construction decodes an object and try_parse reads
// text, while encoded hands back a plain Python bool. Registration adds the type first and then
// hangs TRUE and FALSE on it.
P_TAVIK_DEFINE_SHARED(ValueBool, Tavik::ValueBool)

namespace P_Tavik_ValueBool {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  // The first lambda decodes a given object; the second supplies False without one.
  return P_TavikValueScalar::construct<ValueBool>(
      type, args, kwargs, "value", "P_Tavik_ValueBool.tp_new", true,
      [](P_TavikDecoderContext &context, PyObject *object) {
        return P_TavikDecoderHelper::decodeBool(context, object);
      },
      [] { return ValueBool::False(); });
}

PyObject *tp_m_try_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  return P_TavikValueScalar::tryParse<ValueBool, P_Tavik_ValueBool_New>(
      args, kwargs, [](const std::string &text) -> std::shared_ptr<ValueBool> {
        auto flag = Tavik::NumericParser::tryParseBool(text);
        // Tests whether parsing produced a flag, not whether the flag is true. Text parsed as
        // false gives a flag holding false, which passes the test and yields the False value; only
        // unparsable text gives null, and so None.
        return flag ? ValueBool::from(*flag) : nullptr;
      });
}

PyObject *tp_m_encoded(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapBool(P_TavikValueScalar::held<ValueBool>(self)->value);
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueBool),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueBool, ValueBool, "Return a bool or raise."),
    {"try_parse", P_TavikValueScalar::function(tp_m_try_parse), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "try_parse(string)\n--\n\nReturn a bool or None."},
    {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\nReturn a Python bool."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueBool),
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueBool(value)\n--\n\nA class used to represent a value of type bool.\nSeamless with a Python "
    "bool.\n\nOr use Value.create(Type.BOOL [, True|False]).";

PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(ValueBool, tp_doc), {0, nullptr}};
PyType_Spec t_spec = {"kqtavik.ValueBool", sizeof(P_TavikShared<ValueBool>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_ValueBool

bool P_Tavik_ValueBool_AddObject(PyObject *module) {
  if (!P_TavikType_Add(module, &P_Tavik_ValueBool::t_spec, &P_Tavik_ValueBool_Type)) {
    return false;
  }
  // Both constants are instances of the type, so they can be built only after P_TavikType_Add has
  // succeeded.
  P_TavikValueScalar::setConstant(P_Tavik_ValueBool_Type, "TRUE", P_Tavik_ValueBool_New(ValueBool::True()));
  P_TavikValueScalar::setConstant(P_Tavik_ValueBool_Type, "FALSE", P_Tavik_ValueBool_New(ValueBool::False()));
  return true;
}
