// kqtavik.ValueUUId: an immutable uuid value.

#include "P_TavikValueScalar.h"

#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueIdentifier.h"

using Tavik::ValueUUId;

// Exposes a uuid value to Python, with several ways to obtain one. The constructor falls back to
// the invalid uuid when it has no value to decode, create without an argument generates a new
// uuid, and try_parse answers unreadable text with no value instead of an error. The instance
// methods only read the held value, as a validity flag or as text. AddObject registers the type
// first and then attaches the INVALID constant to it.
P_TAVIK_DEFINE_SHARED(ValueUUId, Tavik::ValueUUId)

namespace P_Tavik_ValueUUId {

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueScalar::construct<ValueUUId>(
      type, args, kwargs, "initial_value", "P_Tavik_ValueUUId.tp_new", true,
      [](P_TavikDecoderContext &context, PyObject *object) {
        return P_TavikDecoderHelper::decodeUUID(context, object);
      },
      [] { return ValueUUId::Invalid(); });
}

PyObject *tp_m_try_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  return P_TavikValueScalar::tryParse<ValueUUId, P_Tavik_ValueUUId_New>(
      args, kwargs, [](const std::string &text) -> std::shared_ptr<ValueUUId> {
        auto id = Tavik::UUId::tryParse(text);
        // A null pointer stands for text that does not parse, the case documented as returning
        // None.
        return id ? ValueUUId::make(*id) : nullptr;
      });
}

PyObject *tp_m_is_valid(PyObject *self, PyObject *) {
  return PyBool_FromLong(P_TavikValueScalar::held<ValueUUId>(self)->value.isValid());
}

PyObject *tp_m_encoded(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapString(P_TavikValueScalar::held<ValueUUId>(self)->value.uuidString());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// An explicit None is no absent argument: it reaches the check and is refused.
PyObject *m_create(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"uuid_string", nullptr};
  // The parser leaves this pointer untouched when the optional argument is omitted, so null means
  // absent, whereas a passed None arrives as a real object.
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  try {
    if (object == nullptr) {
      return P_TavikWrapper::wrapUUId(Tavik::UUId::create());
    }
    // checkValue returns a general value checked against the uuid type, and the cast narrows it to
    // ValueUUId for the wrapper.
    return P_Tavik_ValueUUId_New(
        ValueUUId::cast(P_TavikWrapper::checkValue(object, Tavik::TypeUUId::Instance())));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// try_parse and create are METH_STATIC, so Python passes them null in place of self; that is why
// both leave the first parameter unnamed.
PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueUUId),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueUUId, ValueUUId, "Return an uuid or raise."),
    {"try_parse", P_TavikValueScalar::function(tp_m_try_parse), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "try_parse(string)\n--\n\nReturn an uuid or None."},
    {"is_valid", tp_m_is_valid, METH_NOARGS,
     "is_valid($self)\n--\n\nReturn True if the value is not INVALID."},
    {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\nReturn a Python str."},
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueUUId),
    {"create", P_TavikValueScalar::function(m_create), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "create(uuid_string=None)\n--\n\nReturn an uuid from uuid_string if specified otherwise a "
     "generated "
     "one."},
    {nullptr, nullptr, 0, nullptr},
};

// Python takes the part before the "--" line as the text signature and shows only the rest as the
// docstring.
const char tp_doc[] =
    "ValueUUId(initial_value=None)\n--\n\nA class used to represent a value of type uuid.\n\nUse "
    "the static factory method create(...) or try_parse(...).\n\nOr use Value.create(Type.UUID [, "
    "initial_value]).";

PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(ValueUUId, tp_doc), {0, nullptr}};
PyType_Spec t_spec = {"kqtavik.ValueUUId", sizeof(P_TavikShared<ValueUUId>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_ValueUUId

bool P_Tavik_ValueUUId_AddObject(PyObject *module) {
  if (!P_TavikType_Add(module, &P_Tavik_ValueUUId::t_spec, &P_Tavik_ValueUUId_Type)) {
    return false;
  }
  // The constant goes onto the type object itself, so the type must have been registered by the
  // call above.
  P_TavikValueScalar::setConstant(P_Tavik_ValueUUId_Type, "INVALID",
                                  P_Tavik_ValueUUId_New(ValueUUId::Invalid()));
  return true;
}
