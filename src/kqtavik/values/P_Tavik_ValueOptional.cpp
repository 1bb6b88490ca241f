// kqtavik.ValueOptional: the box of an optional type, holding one value of
// its element type or nothing; true when it holds a value.

#include "P_TavikValueContainer.h"

#include "Tavik_TypeOptional.h"
#include "Tavik_ValueOptional.h"

using Tavik::TypeOptional;
using Tavik::ValueOptional;

// Exposes a shared native optional to Python. Each function reaches that object through held(), so
// changes made by wrap or clear act on the shared value and not on a private copy. Objects coming
// in are converted by the decoder against the element type, and values going out pass through one
// helper that takes the encoded flag. Functions that convert or unwrap turn C++ exceptions into
// Python errors and return null.
P_TAVIK_DEFINE_SHARED(ValueOptional, Tavik::ValueOptional)

namespace P_Tavik_ValueOptional {

using P_TavikValueContainer::function;
using Kwargs = char **;

const std::shared_ptr<ValueOptional> &held(PyObject *self) { return P_TavikShared_Get<ValueOptional>(self); }

// The shared construct helper does the argument handling and receives two factories: one builds
// from the type alone, the other decodes an initial object against that type.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  return P_TavikValueContainer::construct<ValueOptional, TypeOptional>(
      type, args, kwargs, "type_optional", P_Tavik_TypeOptional_Type, "kqtavik.TypeOptional",
      P_Tavik_ValueOptional_Check, "P_Tavik_ValueOptional.tp_new",
      [](const std::shared_ptr<TypeOptional> &t) { return ValueOptional::make(t); },
      [](P_TavikDecoderContext &context, PyObject *object, const std::shared_ptr<TypeOptional> &t) {
        return P_TavikDecoder::decodeOptional(context, object, t);
      });
}

// Truth reports presence, not content: an optional holding 0 or False is still true.
int nb_bool(PyObject *self) { return held(self)->isNil() ? 0 : 1; }

// The object converted against the element type, under root.
std::shared_ptr<Tavik::Value> decodeElement(const ValueOptional &optional, const char *root,
                                            PyObject *object) {
  P_TavikDecoderContext context(root);
  return P_TavikDecoder::decode(context, object, optional.typeOptional()->elementType);
}

PyObject *tp_m_type_optional(PyObject *self, PyObject *) {
  try {
    return P_Tavik_TypeOptional_New(held(self)->typeOptional());
  } catch (...) {
    // Catching everything here keeps C++ exceptions out of the interpreter's C frames; the null
    // return tells Python that the call failed.
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_is_nil(PyObject *self, PyObject *) { return P_TavikWrapper::wrapBool(held(self)->isNil()); }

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

PyObject *tp_m_wrap(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  try {
    const auto &optional = held(self);
    // The conversion finishes before wrap is called, so an object that does not fit the element
    // type leaves the previous content in place.
    optional->wrap(decodeElement(*optional, "wrap", value));
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_clear(PyObject *self, PyObject *) {
  held(self)->clear();
  Py_RETURN_NONE;
}

// A default passed (None included) answers for a nil optional, converted;
// the optional stays nil. A held value ignores the default unconverted.
PyObject *tp_m_get(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"default", "encoded", nullptr};
  // The parser writes only the arguments it was given, so this stays null when default is omitted,
  // while None arrives as a real pointer. That is how get() differs from get(None).
  PyObject *fallback = nullptr;
  // An int and not a bool, because the p format writes through an int pointer.
  int encoded = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O$p", const_cast<Kwargs>(kws), &fallback, &encoded)) {
    return nullptr;
  }
  try {
    const auto &optional = held(self);
    if (fallback != nullptr && optional->isNil()) {
      return P_TavikValueContainer::element(decodeElement(*optional, "unwrap", fallback), encoded != 0);
    }
    // Reached with a held value, or with a nil optional and no default; in the second case unwrap
    // is what raises.
    return P_TavikValueContainer::element(optional->unwrap(), encoded != 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Functions taking keywords have three parameters, one more than the pointer type stored in
// PyMethodDef, so they go through function(). The flags must match the real signature, since the
// interpreter picks the call form from them.
PyMethodDef tp_methods[] = {
    {"type_code", P_TavikValueScalar::tp_m_type_code<ValueOptional>, METH_NOARGS,
     "type_code($self)\n--\n\nReturn the type code."},
    {"type", P_TavikValueScalar::tp_m_type<ValueOptional>, METH_NOARGS,
     "type($self)\n--\n\nReturn the type."},
    {"representation", P_TavikValueScalar::tp_m_representation<ValueOptional>, METH_NOARGS,
     "representation($self)\n--\n\nReturn the representation."},
    {"description", function(P_TavikValueScalar::tp_m_description<ValueOptional>),
     METH_VARARGS | METH_KEYWORDS, "description($self, *, namespace=None)\n--\n\nReturn the description."},
    {"type_optional", tp_m_type_optional, METH_NOARGS,
     "type_optional($self)\n--\n\nReturn the type optional<element_type>."},
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(ValueOptional, ValueOptional, "Return an optional or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(ValueOptional),
    {"is_nil", tp_m_is_nil, METH_NOARGS, "is_nil($self)\n--\n\nReturn True if there is no value to unwrap."},
    {"unwrap", function(tp_m_unwrap), METH_VARARGS | METH_KEYWORDS,
     "unwrap($self, *, encoded=True)\n--\n\nReturn the wrapped value or raise."},
    {"wrap", function(tp_m_wrap), METH_VARARGS | METH_KEYWORDS, "wrap($self, value)\n--\n\nWrap the value."},
    {"clear", tp_m_clear, METH_NOARGS, "clear($self)\n--\n\nClear the container."},
    {"get", function(tp_m_get), METH_VARARGS | METH_KEYWORDS,
     "get($self, default=None, *, encoded=True)\n--\n\nReturn the wrapped value or return default if given; "
     "otherwise raise."},
    {nullptr, nullptr, 0, nullptr},
};

// CPython takes the text up to the -- line as the signature and leaves it out of __doc__; this
// works only while the text starts with the unqualified type name.
const char tp_doc[] =
    "ValueOptional(type_optional, initial_value)\n--\n\nA class used to represent a value of "
    "type optional<element_type>.\n\nOr use Value.create(type_optional [, initial_value]).";

PyType_Slot t_slots[] = {
    P_TAVIK_VALUE_SCALAR_SLOTS(ValueOptional, tp_doc),
    {Py_nb_bool, reinterpret_cast<void *>(nb_bool)},
    {0, nullptr},
};
// The instance size must be that of the wrapper struct tp_new fills. Without Py_TPFLAGS_BASETYPE,
// Python code cannot subclass the type.
PyType_Spec t_spec = {"kqtavik.ValueOptional", sizeof(P_TavikShared<ValueOptional>), 0, Py_TPFLAGS_DEFAULT,
                      t_slots};

} // namespace P_Tavik_ValueOptional

bool P_Tavik_ValueOptional_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueOptional::t_spec, &P_Tavik_ValueOptional_Type);
}
