// kqtavik.ValueVariant: the box of a variant type, always holding one value
// of one of its member types; wrap names the member type or lets the
// variant pick the first that accepts the value.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeVariant.h"
#include "Tavik_ValueVariant.h"

using Tavik::TypeVariant;
using Tavik::ValueVariant;

P_TAVIK_DEFINE_SHARED(ValueVariant, Tavik::ValueVariant)

namespace P_Tavik_ValueVariant {

using P_TavikValueContainer::function;
using Kwargs = char **;

const std::shared_ptr<ValueVariant> &held(PyObject *self) { return P_TavikShared_Get<ValueVariant>(self); }

PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<ValueVariant, TypeVariant>(
      type, args, kwargs, "type_variant", P_Tavik_TypeVariant_Type, "kqtavik.TypeVariant",
      P_Tavik_ValueVariant_Check, "P_Tavik_ValueVariant.tp_new",
      [](const std::shared_ptr<TypeVariant> &t) { return ValueVariant::cast(Tavik::Value::create(t)); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeVariant> &t) {
        return P_TavikDecoder::decodeVariant(context, object, t);
      });
}

PyObject *tp_m_unwrap(PyObject *self, PyObject *args, PyObject *kwargs) {
  bool encoded = true;
  if (!P_TavikValueContainer::parseEncoded(args, kwargs, "|p", &encoded)) {
    return nullptr;
  }
  try {
    return P_TavikValueContainer::element(held(self)->unwrap(), encoded);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// A type passed at all (None included) must be a type wrapper; the value is
// converted against it, and the core refuses a type that is no member.
// Without a type the variant's own members are tried. A refusal leaves the
// held value as it was.
PyObject *tp_m_wrap(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", "type", nullptr};
  PyObject *value = nullptr;
  PyObject *typeObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O", const_cast<Kwargs>(kws), &value, &typeObject)) {
    return nullptr;
  }
  std::shared_ptr<Tavik::Type> type;
  if (typeObject != nullptr) {
    type = P_TavikWrapper::unwrapTypeOrPyErr(typeObject);
    if (!type) {
      return nullptr;
    }
  }
  try {
    const auto &variant = held(self);
    P_TavikDecoderContext context("wrap");
    if (type) {
      variant->wrap(P_TavikDecoder::decode(context, value, type));
    } else {
      auto picked = P_TavikDecoder::decodeVariant(context, value, variant->typeVariant());
      variant->wrap(picked->unwrap());
    }
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(ValueVariant),
    {"type_variant", P_TavikValueContainer::tp_m_type<Tavik::ValueVariant>, METH_NOARGS,
     "type_variant($self)\n--\n\nReturn the type variant<T0, ...>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueVariant, ValueVariant, "Return a variant<T0, ...> or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueVariant),
    {"unwrap", function(tp_m_unwrap), METH_VARARGS | METH_KEYWORDS,
     "unwrap($self, *, encoded=True)\n--\n\nReturn the value or raise."},
    {"wrap", function(tp_m_wrap), METH_VARARGS | METH_KEYWORDS,
     "wrap($self, value, type=None)\n--\n\nwrap a value."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] = "ValueVariant(type_variant, initial_value).\nA class used to represent a value of type "
                      "variant<T0, ...>.\nSeamless with a Python object compatible with the variant's "
                      "types.\n\nOr use Value.create(type_variant [, initial_value]).";

PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueVariant, tp_doc),
    {0, nullptr},
};
PyType_Spec t_spec = {"kqtavik.ValueVariant", sizeof(P_TavikShared<ValueVariant>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueVariant

bool P_Tavik_ValueVariant_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueVariant::t_spec, &P_Tavik_ValueVariant_Type);
}
