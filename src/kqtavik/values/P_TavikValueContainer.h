#pragma once

// What the container value wrappers share (map, set, tuple, optional,
// variant, vec, mat): construction from a type wrapper and an optional
// initial value, the `encoded` flag, and the iterator objects with their
// step guard. Hashing, the text forms, comparison and the common methods are
// those of the scalar wrappers (P_TavikValueScalar.h): the core value answers
// them the same way for every kind.

#include "P_TavikDecoder.h"
#include "P_TavikEncoder.h"
#include "P_TavikValueScalar.h"

#include "Tavik_Type.h"
#include "Tavik_TypeHelper.h"

#include <Python.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace P_TavikValueContainer {

using Kwargs = char **;
using P_TavikValueScalar::function;

// tp_new of a container wrapper: "O!|O" with the kind's type keyword and
// "initial_value". Absent or None gives fallback(type); a wrapper of the same
// Python type (isWrapper) is deep-copied when its type is the same, refused
// with TypeError otherwise; anything else goes to decode under root.
template <class V, class T, class Fallback, class Decode>
PyObject *construct(PyTypeObject *type, PyObject *args, PyObject *kwargs, const char *typeKeyword,
                    PyTypeObject *typeWrapper, const char *typeWrapperName, int (*isWrapper)(PyObject *),
                    const char *root, Fallback &&fallback, Decode &&decode) {
  if (typeWrapper == nullptr) {
    return P_TavikType_NotAvailable(typeWrapperName);
  }
  const char *kws[] = {typeKeyword, "initial_value", nullptr};
  PyObject *typeObject = nullptr;
  PyObject *initial = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|O", const_cast<Kwargs>(kws), typeWrapper, &typeObject,
                                   &initial)) {
    return nullptr;
  }
  try {
    const std::shared_ptr<T> &valueType = P_TavikShared_Get<T>(typeObject);
    std::shared_ptr<V> value;
    if (initial == nullptr || initial == Py_None) {
      value = fallback(valueType);
    } else if (isWrapper(initial)) {
      const auto &other = P_TavikShared_Get<V>(initial);
      auto otherType = other->type();
      if (!Tavik::TypeHelper::sameType(*valueType, *otherType)) {
        PyErr_Format(PyExc_TypeError, "expect type %s for initial_value, got %s",
                     valueType->representation().c_str(), otherType->representation().c_str());
        return nullptr;
      }
      value = other->copy();
    } else {
      P_TavikDecoderContext context(root);
      value = decode(context, initial, valueType);
    }
    return P_TavikValueScalar::allocate<V>(type, std::move(value));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The one `encoded` flag of a method, keyword-only ("|$p") or also positional
// ("|p"); false with the parser's error set.
bool parseEncoded(PyObject *args, PyObject *kwargs, const char *format, bool *encoded);

// A container element as a Python object under the `encoded` rule. An
// element of a plain kind encoded is made from the element alone.
inline PyObject *element(const std::shared_ptr<Tavik::Value> &value, bool encoded) {
  if (encoded && value && P_TavikEncoder::isPlain(value->code())) {
    return P_TavikEncoder::encodePlain(*value);
  }
  return P_TavikWrapper::wrapValueEncoded(value, encoded);
}

// A copy of a stored key or set element under the `encoded` rule: the
// immutable kinds are their own copy (Value::copy answers them unchanged).
inline PyObject *elementCopy(const std::shared_ptr<Tavik::Value const> &value, bool encoded) {
  if (encoded && value && P_TavikEncoder::isPlain(value->code())) {
    return P_TavikEncoder::encodePlain(*value);
  }
  return P_TavikWrapper::wrapValueEncoded(Tavik::Value::copy(value), encoded);
}

// The body of a method, inside the module boundary.
template <class Act> PyObject *guarded(Act &&act) {
  try {
    return act();
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// The empty and size methods of a container.
template <class V> PyObject *tp_m_empty(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapBool(P_TavikShared_Get<V>(self)->empty());
}
template <class V> PyObject *tp_m_size(PyObject *self, PyObject *) {
  return P_TavikWrapper::wrapSize_t(P_TavikShared_Get<V>(self)->size());
}

// The type_<kind> method of a container whose type() is the whole type.
template <class V> PyObject *tp_m_type(PyObject *self, PyObject *) {
  return guarded([&] { return P_TavikWrapper::wrapType(P_TavikShared_Get<V>(self)->type()); });
}

// A method of one "value" argument ("O"), converted against the element type
// of the container's type T before act(container, value) runs.
template <class V, class T, class Act>
PyObject *withElement(PyObject *self, PyObject *args, PyObject *kwargs, Act &&act) {
  static const char *kws[] = {"value", nullptr};
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  return guarded([&] {
    V &container = *P_TavikShared_Get<V>(self);
    const auto type = std::static_pointer_cast<T>(container.type());
    return act(container, P_TavikWrapper::checkValue(value, type->elementType));
  });
}

// An iterator object: one heap record, freed with the iterator. The record
// holds the container, so an iterator keeps it alive.
template <class R> struct Iterator { PyObject_HEAD R *record; };

template <class R> R &record(PyObject *self) { return *reinterpret_cast<Iterator<R> *>(self)->record; }

template <class R> PyObject *newIterator(PyTypeObject *type, const char *name, R &&value) {
  if (type == nullptr) {
    return P_TavikType_NotAvailable(name);
  }
  auto *self = PyObject_New(Iterator<R>, type);
  if (self == nullptr) {
    return nullptr;
  }
  self->record = new (std::nothrow) R(std::move(value));
  if (self->record == nullptr) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject *>(self);
}

template <class R> void iteratorDealloc(PyObject *self) {
  auto *object = reinterpret_cast<Iterator<R> *>(self);
  delete object->record;
  object->record = nullptr;
  PyTypeObject *type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// The position of an iterator over a map or a set (a tree cursor), with the
// size and the change count of the container when the iterator was made.
// The cursor is read only while both are unchanged: any insertion or
// removal, also one that keeps the size, may have freed its node.
template <class C, class Cursor> struct TreeCursor {
  std::shared_ptr<C> container;
  Cursor position;
  uint64_t size;
  uint64_t changes;
  bool encoded;

  TreeCursor(std::shared_ptr<C> held, Cursor start, bool flag)
      : container(std::move(held)), position(start), size(container->size()), changes(container->changes()),
        encoded(flag) {}

  // False with RuntimeError message set when the container changed.
  bool unchanged(const char *message) const {
    if (container->size() != size || container->changes() != changes) {
      PyErr_SetString(PyExc_RuntimeError, message);
      return false;
    }
    return true;
  }
};

} // namespace P_TavikValueContainer

// The iterator types' slots: dealloc, iter (itself) and iternext.
#define P_TAVIK_VALUE_ITERATOR_SPEC(X, Record, Doc, Next)                                                    \
  PyType_Slot X##_slots[] = {                                                                                \
      {Py_tp_doc, const_cast<char *>(Doc)},                                                                  \
      {Py_tp_dealloc, reinterpret_cast<void *>(P_TavikValueContainer::iteratorDealloc<Record>)},             \
      {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},                                             \
      {Py_tp_iternext, reinterpret_cast<void *>(Next)},                                                      \
      {0, nullptr},                                                                                          \
  };                                                                                                         \
  PyType_Spec X##_spec = {"kqtavik." #X, sizeof(P_TavikValueContainer::Iterator<Record>), 0,                 \
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, X##_slots};

namespace Tavik {
class ValueMap;
class ValueSet;
class ValueTuple;
} // namespace Tavik

// The iterator types: each _New starts at the first element; the map and set
// iterators record the container's size and change count and hand out
// elements under encoded.
#define P_TAVIK_DECLARE_VALUE_ITERATOR(X, Core, ...)                                                         \
  extern PyTypeObject *P_Tavik_##X##_Type;                                                                   \
  PyObject *P_Tavik_##X##_New(std::shared_ptr<Core> container __VA_OPT__(, ) __VA_ARGS__);                   \
  int P_Tavik_##X##_Check(PyObject *object);

P_TAVIK_DECLARE_VALUE_ITERATOR(ValueMapKeysIter, Tavik::ValueMap, bool encoded)
P_TAVIK_DECLARE_VALUE_ITERATOR(ValueMapItemsIter, Tavik::ValueMap, bool encoded)
P_TAVIK_DECLARE_VALUE_ITERATOR(ValueMapValuesIter, Tavik::ValueMap, bool encoded)
P_TAVIK_DECLARE_VALUE_ITERATOR(ValueSetIter, Tavik::ValueSet, bool encoded)
P_TAVIK_DECLARE_VALUE_ITERATOR(ValueTupleIter, Tavik::ValueTuple)
P_TAVIK_DECLARE_VALUE_ITERATOR(ValueVectorIter, Tavik::ValueVector)
