// kqtavik.ValueAny: a mutable box holding one value of any type, or nil.
// Wrappers share the box: wrap and clear through one are seen through all.

#include "P_TavikDecoder.h"
#include "P_TavikDecoderDeduce.h"
#include "P_TavikValueScalar.h"

#include "Tavik_ValueAny.h"

// Lets Python create, fill, read, compare and empty the box. Construction and wrap send Python
// objects through the decoder to get a core value, and unwrap goes the other way through
// P_TavikWrapper. Each wrapper stores a shared pointer to its box, which the methods written here
// reach through held. Where a method catches a C++ exception, it raises it as a Python error and
// returns null, so the exception does not cross into the interpreter. The tables at the end
// describe the type that P_Tavik_ValueAny_AddObject puts in the module.
P_TAVIK_DEFINE_SHARED(ValueAny, Tavik::ValueAny)

namespace P_Tavik_ValueAny {

using Any = Tavik::ValueAny;

// Another box is copied; anything else is deduced and boxed.
PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"initial_value", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  try {
    std::shared_ptr<Any> value;
    // An omitted argument leaves object null, and None is treated the same way: both give a nil
    // box without entering the decoder. The null test must stay ahead of the type check below.
    if (object == nullptr || object == Py_None) {
      value = Any::make(nullptr);
    } else if (P_Tavik_ValueAny_Check(object)) {
      // Without the copy both wrappers would hold one box, and a later wrap or clear through
      // either would change the other.
      value = P_TavikShared_Get<Any>(object)->copy();
    } else {
      P_TavikDecoderContext context("P_Tavik_ValueAny.tp_new");
      value = P_TavikDecoder::decodeAny(context, object);
    }
    return P_TavikValueScalar::allocate<Any>(type, std::move(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Truth follows presence, not content: a box holding 0 or False is still true, and only a nil box
// is false.
int nb_bool(PyObject *self) { return P_TavikValueScalar::held<Any>(self)->isNil() ? 0 : 1; }

PyObject *tp_m_is_nil(PyObject *self, PyObject *) {
  return PyBool_FromLong(P_TavikValueScalar::held<Any>(self)->isNil());
}

PyObject *tp_m_unwrap(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"encoded", nullptr};
  int encoded = 1;
  // The $ makes encoded keyword-only, so unwrap(False) is a TypeError and unwrap(encoded=False) is
  // accepted. The p format takes the truth of any object, and encoded stays 1 when it is left out.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$p", const_cast<char **>(kws), &encoded)) {
    return nullptr;
  }
  try {
    return P_TavikWrapper::wrapValueEncoded(P_TavikValueScalar::held<Any>(self)->unwrap(), encoded != 0);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Decoded without a root: a refusal names no entry point.
PyObject *tp_m_wrap(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char **>(kws), &object)) {
    return nullptr;
  }
  try {
    P_TavikDecoderContext context;
    // Decoding finishes before the box is touched, so an object the decoder refuses leaves the old
    // content in place.
    auto value = P_TavikDecoderDeduce::decode(context, object);
    P_TavikValueScalar::held<Any>(self)->wrap(std::move(value));
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyObject *tp_m_clear(PyObject *self, PyObject *) {
  P_TavikValueScalar::held<Any>(self)->clear();
  Py_RETURN_NONE;
}

// The other operand is boxed (or taken as the box it is) before comparing.
PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  try {
    const auto &value = P_TavikValueScalar::held<Any>(self);
    // An operand that cannot be boxed raises here. NotImplemented is not returned, so Python does
    // not go on to try the other operand's comparison.
    auto right = P_TavikWrapper::checkAny(other);
    bool result = false;
    switch (op) {
    case Py_EQ: result = value->equal(right); break;
    case Py_NE: result = !value->equal(right); break;
    // compare answers with a code, not a sign: 0 means less and 2 means greater. A result of 0
    // makes < and <= true and > and >= false; a result of 1 makes only <= and >= true. Testing for
    // a negative number here would break the ordering.
    case Py_LT: result = value->compare(right) == 0; break;
    case Py_LE: result = value->compare(right) != 2; break;
    case Py_GT: result = value->compare(right) == 2; break;
    case Py_GE: result = value->compare(right) != 0; break;
    }
    return PyBool_FromLong(result);
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

PyMethodDef tp_methods[] = {
    P_TAVIK_VALUE_SCALAR_HEAD_METHODS(Any),
    P_TAVIK_VALUE_SCALAR_CAST_METHOD(Any, ValueAny, "Return an any or raise."),
    P_TAVIK_VALUE_SCALAR_COPY_METHOD(Any),
    {"is_nil", tp_m_is_nil, METH_NOARGS, "is_nil($self)\n--\n\nReturn True if there is no value to unwrap."},
    {"unwrap", P_TavikValueScalar::function(tp_m_unwrap), METH_VARARGS | METH_KEYWORDS,
     "unwrap($self, *, encoded=True)\n--\n\nReturn the wrapped value or raise."},
    {"wrap", P_TavikValueScalar::function(tp_m_wrap), METH_VARARGS | METH_KEYWORDS,
     "wrap($self, value)\n--\n\nWrap a value."},
    {"clear", tp_m_clear, METH_NOARGS, "clear($self)\n--\n\nClear the container."},
    {nullptr, nullptr, 0, nullptr},
};

const char tp_doc[] =
    "ValueAny(initial_value=None)\n--\n\nA class used to represent a value of any type.\nSeamless "
    "with many Python objects.\n\nOr use Value.create(Type.ANY [, initial_value]).";

PyType_Slot t_slots[] = {
    {Py_tp_doc, const_cast<char *>(tp_doc)},
    {Py_tp_new, reinterpret_cast<void *>(tp_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<Any>)},
    {Py_tp_hash, reinterpret_cast<void *>(P_TavikValueScalar::tp_hash<Any>)},
    {Py_tp_repr, reinterpret_cast<void *>(P_TavikValueScalar::tp_repr<Any>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(tp_richcompare)},
    {Py_nb_bool, reinterpret_cast<void *>(nb_bool)},
    {Py_tp_methods, tp_methods},
    {0, nullptr},
};
// The flags leave out Py_TPFLAGS_BASETYPE, so Python code cannot subclass the type, and the type
// that tp_new receives is this one.
PyType_Spec t_spec = {"kqtavik.ValueAny", sizeof(P_TavikShared<Any>), 0, Py_TPFLAGS_DEFAULT, t_slots};

} // namespace P_Tavik_ValueAny

bool P_Tavik_ValueAny_AddObject(PyObject *module) {
  return P_TavikType_Add(module, &P_Tavik_ValueAny::t_spec, &P_Tavik_ValueAny_Type);
}
