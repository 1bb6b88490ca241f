/*
 * Gives a family of Python extension types one set of slot and method bodies, written as templates
 * over the core class V, so that a wrapper supplies little more than its constructor and extra
 * methods. Construction runs through construct, which decodes the argument and passes the shared
 * value to allocate; later calls read it back with held. Core code reports failure by C++
 * exception, and the catch blocks turn that into a Python error before the interpreter regains
 * control. The macros at the end assemble the bodies into tables; the number macro registers the
 * type first and then attaches ZERO and ONE to it.
 */
#pragma once

// What the scalar value wrappers share (numbers, bool, string, identifiers,
// blob): hashing through the core hash, the core text form as repr,
// comparison that converts the other operand to the wrapper's own type, and
// the methods type_code, type, representation, description, hash, cast and
// copy. P_TAVIK_VALUE_NUMBER builds the ten numeric wrappers from one body.

#include "P_TavikDecoderContext.h"
#include "P_TavikDecoderHelper.h"
#include "P_TavikEncoder.h"
#include "P_TavikError.h"
#include "P_TavikObject.h"
#include "P_TavikTypeWrapper.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_NumericParser.h"
#include "Tavik_Value.h"

#include <Python.h>

#include <memory>
#include <string>

namespace P_TavikValueScalar {

using Kwargs = char **;

// A method table stores two-argument function pointers, while keyword methods have three
// parameters. Casting by way of void (*)() keeps compilers from warning about the mismatch. The
// table row must carry METH_KEYWORDS, because that flag makes Python call the pointer with args
// and kwargs.
template <class F> PyCFunction function(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Hands out a reference to the stored pointer, so reading adds no owner. V must be the class self
// was created with, since nothing here checks it.
template <class V> const std::shared_ptr<V> &held(PyObject *self) { return P_TavikShared_Get<V>(self); }

// A new instance of type holding value (the constructor's allocation).
template <class V> PyObject *allocate(PyTypeObject *type, std::shared_ptr<V> value) {
  PyObject *self = type->tp_alloc(type, 0);
  if (self == nullptr) {
    return nullptr;
  }
  auto *object = reinterpret_cast<P_TavikShared<V> *>(self);
  // tp_alloc returned zeroed memory in which no C++ constructor has run, so the object keeps only
  // the address of a shared pointer made on the heap. The nothrow form gives null on exhaustion,
  // which the next test turns into MemoryError.
  object->holder = new (std::nothrow) std::shared_ptr<V>(std::move(value));
  if (object->holder == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return self;
}

// Python reads -1 from this slot as failure, so it is returned only along with the raised error.
template <class V> Py_hash_t tp_hash(PyObject *self) {
  try {
    return P_TavikWrapper::hash(held<V>(self)->hash());
  } catch (...) {
    P_TavikError_Raise();
    return -1;
  }
}

template <class V> PyObject *tp_repr(PyObject *self) {
  try {
    return P_TavikWrapper::wrapString(held<V>(self)->representation());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The other operand is converted to this value's type; one that cannot be
// converted raises instead of answering False.
template <class V> PyObject *tp_richcompare(PyObject *self, PyObject *other, int op) {
  try {
    const auto &value = held<V>(self);
    // Converting first lets equal and compare rely on both sides having one type. A failure throws
    // and skips the switch.
    auto right = P_TavikWrapper::checkValue(other, value->type());
    bool result = false;
    // compare answers with a code, 0 for less and 2 for greater. The mixed tests are therefore
    // negations: a result of 1 makes LE true because 1 != 2 and GE true because 1 != 0, while LT
    // and GT stay false. Equality asks equal instead.
    switch (op) {
    case Py_EQ: result = value->equal(right); break;
    case Py_NE: result = !value->equal(right); break;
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

template <class V> PyObject *tp_m_type_code(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapTypeCode(held<V>(self)->typeCode());
}

template <class V> PyObject *tp_m_type(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::wrapType(held<V>(self)->type());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Shares tp_repr, so repr() and this method cannot drift apart.
template <class V> PyObject *tp_m_representation(PyObject *self, PyObject *) { return tp_repr<V>(self); }

template <class V> PyObject *tp_m_description(PyObject *self, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"namespace", nullptr};
  PyObject *object = nullptr;
  // The $ in the format makes namespace keyword-only; object stays null when it is left out.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  const Tavik::NameSpace *nameSpace = nullptr;
  // A false answer ends the call. After success nameSpace may still be null, which selects the
  // plain description below.
  if (!P_TavikType_NameSpaceArgument(object, &nameSpace)) {
    return nullptr;
  }
  try {
    const auto &value = held<V>(self);
    return P_TavikWrapper::wrapString(nameSpace ? value->descriptionIn(*nameSpace) : value->description());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Returns a Python object, unlike tp_hash, so null rather than -1 marks failure.
template <class V> PyObject *tp_m_hash(PyObject *self, PyObject *) {
  try {
    return P_TavikWrapper::phash(held<V>(self)->hash());
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

template <class V> PyObject *tp_m_copy(PyObject *self, PyObject *) {
  try {
    // The copy goes through wrapValue, which picks the Python class from the value's type code, so
    // no New function has to be passed in as for tp_m_cast.
    return P_TavikWrapper::wrapValue(Tavik::Value::copy(held<V>(self)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// V::cast turns the given value into a V and New wraps the result. New is a template parameter
// because V alone does not lead to its Python class.
template <class V, PyObject *(*New)(std::shared_ptr<V>)>
PyObject *tp_m_cast(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  // Only existing value wrappers pass; a plain Python object ends here with RuntimeError already
  // set.
  auto value = P_TavikWrapper::unwrapValueOrPyErr(object);
  if (!value) {
    return nullptr;
  }
  try {
    return New(V::cast(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// try_parse(string): parse(text) answers an optional value or nothing.
template <class V, PyObject *(*New)(std::shared_ptr<V>), class Parse>
PyObject *tryParse(PyObject *args, PyObject *kwargs, Parse &&parse) {
  static const char *kws[] = {"string", nullptr};
  const char *text = nullptr;
  // The s format accepts a str without embedded null characters and yields UTF-8 text owned by
  // that str.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", const_cast<Kwargs>(kws), &text)) {
    return nullptr;
  }
  try {
    std::shared_ptr<V> value = parse(std::string(text));
    // Null means the text did not parse and is answered with None. An exception thrown by parse
    // still becomes a Python error.
    if (!value) {
      Py_RETURN_NONE;
    }
    return New(std::move(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The constructor's one optional argument: absent (or None when noneIsAbsent)
// gives fallback(); anything else is decoded under root.
template <class V, class Decode, class Fallback>
PyObject *construct(PyTypeObject *type, PyObject *args, PyObject *kwargs, const char *keyword,
                    const char *root, bool noneIsAbsent, Decode &&decode, Fallback &&fallback) {
  // Not static, unlike the other keyword tables, because keyword differs between the types that
  // call this.
  const char *kws[] = {keyword, nullptr};
  PyObject *object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", const_cast<Kwargs>(kws), &object)) {
    return nullptr;
  }
  try {
    std::shared_ptr<V> value;
    // With noneIsAbsent set, as the number types do, passing None gives the same result as passing
    // nothing, namely Zero(). With it false, None goes to the decoder like other objects.
    if (object == nullptr || (noneIsAbsent && object == Py_None)) {
      value = fallback();
    } else {
      P_TavikDecoderContext context(root);
      value = decode(context, object);
    }
    // A throw above skips this line, so no Python object is allocated for a value that could not
    // be decoded.
    return allocate<V>(type, std::move(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Sets a class constant; the outcome is not looked at.
void setConstant(PyTypeObject *type, const char *name, PyObject *constant);

} // namespace P_TavikValueScalar

// The common method-table rows, in the family's order around the member's own.
#define P_TAVIK_VALUE_SCALAR_HEAD_METHODS(V)                                                                 \
  {"type_code", P_TavikValueScalar::tp_m_type_code<V>, METH_NOARGS,                                          \
   "type_code($self)\n--\n\nReturn the type code."},                                                         \
      {"type", P_TavikValueScalar::tp_m_type<V>, METH_NOARGS, "type($self)\n--\n\nReturn the type."},        \
      {"representation", P_TavikValueScalar::tp_m_representation<V>, METH_NOARGS,                            \
       "representation($self)\n--\n\nReturn the representation."},                                           \
      {"description", P_TavikValueScalar::function(P_TavikValueScalar::tp_m_description<V>),                 \
       METH_VARARGS | METH_KEYWORDS,                                                                         \
       "description($self, *, namespace=None)\n--\n\nReturn the description."},                              \
  {                                                                                                          \
    "hash", P_TavikValueScalar::tp_m_hash<V>, METH_NOARGS, "hash($self)\n--\n\nReturn the hash value."       \
  }

// X is pasted into P_Tavik_X_New, so that function must be declared before use. CastDoc is joined
// to the signature by literal concatenation and must itself be a string literal. METH_STATIC means
// no instance is passed, which is why tp_m_cast ignores its first parameter.
#define P_TAVIK_VALUE_SCALAR_CAST_METHOD(V, X, CastDoc)                                                      \
  {                                                                                                          \
    "cast", P_TavikValueScalar::function(P_TavikValueScalar::tp_m_cast<V, P_Tavik_##X##_New>),               \
        METH_VARARGS | METH_KEYWORDS | METH_STATIC, "cast(value)\n--\n\n" CastDoc                            \
  }

#define P_TAVIK_VALUE_SCALAR_COPY_METHOD(V)                                                                  \
  { "copy", P_TavikValueScalar::tp_m_copy<V>, METH_NOARGS, "copy($self)\n--\n\nReturn a deep copy." }

// tp_new and tp_methods are unqualified, so the macro has to be expanded inside the namespace that
// defines both. The closing {0, nullptr} is left to the user of the macro. Hash and comparison
// belong together, since Python makes a type that defines only comparison unhashable.
#define P_TAVIK_VALUE_SCALAR_SLOTS(V, ClassDoc)                                                              \
  {Py_tp_doc, const_cast<char *>(ClassDoc)}, {Py_tp_new, reinterpret_cast<void *>(tp_new)},                  \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikShared_Dealloc<V>)},                                   \
      {Py_tp_hash, reinterpret_cast<void *>(P_TavikValueScalar::tp_hash<V>)},                                \
      {Py_tp_repr, reinterpret_cast<void *>(P_TavikValueScalar::tp_repr<V>)},                                \
      {Py_tp_richcompare, reinterpret_cast<void *>(P_TavikValueScalar::tp_richcompare<V>)}, {                \
    Py_tp_methods, tp_methods                                                                                \
  }

// The ten numeric wrappers: X the Python type, Core the core class, Decode the
// decoder helper, Parse the NumericParser function, Keyword the constructor's.
#define P_TAVIK_VALUE_NUMBER(X, Core, Decode, Parse, Keyword, ClassDoc, CastDoc, ParseDoc, EncodedDoc)       \
  P_TAVIK_DEFINE_SHARED(X, Core)                                                                             \
  namespace P_Tavik_##X {                                                                                    \
    PyObject *tp_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {                                 \
      return P_TavikValueScalar::construct<Core>(                                                            \
          type, args, kwargs, Keyword, "P_Tavik_" #X ".tp_new", true,                                        \
          [](P_TavikDecoderContext &context, PyObject *object) {                                             \
            return P_TavikDecoderHelper::Decode(context, object);                                            \
          },                                                                                                 \
          [] { return Core::Zero(); });                                                                      \
    }                                                                                                        \
    PyObject *tp_m_try_parse(PyObject *, PyObject *args, PyObject *kwargs) {                                 \
      return P_TavikValueScalar::tryParse<Core, P_Tavik_##X##_New>(                                          \
          args, kwargs, [](const std::string &text) {                                                        \
            auto number = Tavik::NumericParser::Parse(text);                                                 \
            return number ? Core::make(*number) : nullptr;                                                   \
          });                                                                                                \
    }                                                                                                        \
    PyObject *tp_m_encoded(PyObject *self, PyObject *) {                                                     \
      return P_TavikEncoder::encodeOrWrapValue(P_TavikValueScalar::held<Core>(self));                        \
    }                                                                                                        \
    PyMethodDef tp_methods[] = {                                                                             \
        P_TAVIK_VALUE_SCALAR_HEAD_METHODS(Core),                                                             \
        P_TAVIK_VALUE_SCALAR_CAST_METHOD(Core, X, CastDoc),                                                  \
        {"try_parse", P_TavikValueScalar::function(tp_m_try_parse),                                          \
         METH_VARARGS | METH_KEYWORDS | METH_STATIC, "try_parse(string)\n--\n\n" ParseDoc},                  \
        {"encoded", tp_m_encoded, METH_NOARGS, "encoded($self)\n--\n\n" EncodedDoc},                         \
        P_TAVIK_VALUE_SCALAR_COPY_METHOD(Core),                                                              \
        {nullptr, nullptr, 0, nullptr},                                                                      \
    };                                                                                                       \
    PyType_Slot t_slots[] = {P_TAVIK_VALUE_SCALAR_SLOTS(Core, ClassDoc), {0, nullptr}};                      \
    PyType_Spec t_spec = {"kqtavik." #X, sizeof(P_TavikShared<Core>), 0, Py_TPFLAGS_DEFAULT, t_slots};       \
  }                                                                                                          \
  bool P_Tavik_##X##_AddObject(PyObject *module) {                                                           \
    if (!P_TavikType_Add(module, &P_Tavik_##X::t_spec, &P_Tavik_##X##_Type)) {                               \
      return false;                                                                                          \
    }                                                                                                        \
    P_TavikValueScalar::setConstant(P_Tavik_##X##_Type, "ZERO", P_Tavik_##X##_New(Core::Zero()));            \
    P_TavikValueScalar::setConstant(P_Tavik_##X##_Type, "ONE", P_Tavik_##X##_New(Core::One()));              \
    return true;                                                                                             \
  }
