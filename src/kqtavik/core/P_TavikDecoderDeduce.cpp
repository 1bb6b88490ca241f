/*
 * Builds a Tavik value from a Python object when no target type is given. decodeValue picks a
 * branch by the object's Python type, and the container branches call it again for their elements.
 * Lists, sets and dicts take two passes: every element is decoded first, then deduceType finds one
 * type for them all and asElement boxes the values where that type is a variant. The context
 * passes through every level, so that an error can name the element being read.
 */
#include "P_TavikDecoderDeduce.h"

#include "P_TavikDecoderErrors.h"
#include "P_TavikDecoderHelper.h"
#include "P_TavikError.h"
#include "P_TavikWrapper.h"

#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"

#include <map>
#include <string>

namespace {

// The value as an element of elementType: boxed when elementType is a variant,
// unless the value already is a value of that very variant type.
std::shared_ptr<Tavik::Value> asElement(const std::shared_ptr<Tavik::Type> &elementType,
                                        const std::shared_ptr<Tavik::Value> &value) {
  // With a type other than a variant no boxing is needed: deduceType returns such a type for a
  // filled container only when all the values share it.
  if (elementType->typeCode != Tavik::TypeCode::Variant) {
    return value;
  }
  // A value may already be a variant if it came from a wrapped Tavik object. Two separately made
  // type objects count as the same when type code and runtimeId agree. A variant of another type
  // is not reused but boxed whole in the new one.
  if (value->typeCode() == Tavik::TypeCode::Variant) {
    auto type = value->type();
    if (type.get() == elementType.get() ||
        (type->typeCode == elementType->typeCode && type->runtimeId == elementType->runtimeId)) {
      return value;
    }
  }
  return Tavik::ValueVariant::make(std::static_pointer_cast<Tavik::TypeVariant>(elementType), value);
}

// The elements of a new list we own, decoded each under at(i) when positioned.
std::vector<std::shared_ptr<Tavik::Value>> decodeItems(P_TavikDecoderContext &context, PyObject *sequence,
                                                       bool positioned) {
  std::vector<std::shared_ptr<Tavik::Value>> values;
  // The macro works on a list or a tuple only, so callers must pass one of these. The length is
  // read once: if decoding shrinks the list, PySequence_GetItem fails with IndexError and ends the
  // walk; items appended meanwhile are not read.
  Py_ssize_t length = PySequence_Fast_GET_SIZE(sequence);
  values.reserve(static_cast<size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    // A strong reference: decoding may run Python code that changes the sequence.
    P_TavikSRef item(PySequence_GetItem(sequence, i));
    if (!item) {
      throw P_TavikPythonError{};
    }
    if (positioned) {
      P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
      values.push_back(P_TavikDecoderDeduce::decodeValue(context, item.get()));
    } else {
      values.push_back(P_TavikDecoderDeduce::decodeValue(context, item.get()));
    }
  }
  return values;
}

} // namespace

std::shared_ptr<Tavik::Value> P_TavikDecoderDeduce::decode(P_TavikDecoderContext &context, PyObject *object) {
  return decodeValue(context, object);
}

std::shared_ptr<Tavik::Value> P_TavikDecoderDeduce::decodeValue(P_TavikDecoderContext &context,
                                                                PyObject *object) {
  P_TavikRecursionGuard guard(" while deducing a value from a Python object");
  // An object wrapping a Tavik value gives that value before any Python type test, so its type is
  // kept and nothing is deduced.
  if (auto value = P_TavikWrapper::queryUnwrapValue(object)) {
    return value;
  }
  if (object == Py_None) {
    return Tavik::ValueVoid::Instance();
  }
  // bool is a subclass of int in Python: tested after PyLong_Check, True would become an int64.
  if (PyBool_Check(object)) {
    return P_TavikDecoderHelper::decodeBool(context, object);
  }
  if (PyLong_Check(object)) {
    return P_TavikDecoderHelper::decodeInt64(context, object);
  }
  if (PyFloat_Check(object)) {
    return P_TavikDecoderHelper::decodeDouble(context, object);
  }
  if (PyUnicode_Check(object)) {
    return P_TavikDecoderHelper::decodeString(context, object);
  }
  // bytes, bytearray and memoryview arrive here, as does any other object that exports a buffer.
  if (PyObject_CheckBuffer(object)) {
    return P_TavikDecoderHelper::decodeBlobBuffer(context, object);
  }
  if (PyTuple_Check(object)) {
    return decodeTuple(context, object);
  }
  if (PyList_Check(object)) {
    return decodeList(context, object);
  }
  if (PyDict_Check(object)) {
    return decodeDict(context, object);
  }
  // PySet_Check accepts set and its subclasses but not frozenset, which goes on to the error
  // below.
  if (PySet_Check(object)) {
    return decodeSet(context, object);
  }
  throw P_TavikDecoderErrors::unhandledAnyType(context, P_TavikTypeName(object));
}

std::shared_ptr<Tavik::ValueTuple> P_TavikDecoderDeduce::decodeTuple(P_TavikDecoderContext &context,
                                                                     PyObject *object) {
  // Members keep their own types and nothing is unified: (1, "a") becomes a tuple of an int64 and
  // a string.
  P_TavikDecoderComponent component(context, "Tuple");
  return Tavik::ValueTuple::make(decodeItems(context, object, true));
}

std::shared_ptr<Tavik::ValueVector> P_TavikDecoderDeduce::decodeList(P_TavikDecoderContext &context,
                                                                     PyObject *object) {
  P_TavikDecoderComponent component(context, "List");
  // The vector's type depends on all the items, so they are decoded before it is made. [1, 2]
  // gives a vector of int64, [1, "a"] a vector of a variant with both elements boxed, and [] a
  // vector of any.
  auto values = decodeItems(context, object, true);
  auto elementType = deduceType(values, Tavik::TypeAny::Instance());
  auto vector = Tavik::ValueVector::make(Tavik::TypeVector::make(elementType), false,
                                         Tavik::StreamBinaryCodec::Instance());
  vector->reserve(values.size());
  for (const auto &value : values) {
    vector->append(asElement(elementType, value));
  }
  return vector;
}

std::shared_ptr<Tavik::ValueSet> P_TavikDecoderDeduce::decodeSet(P_TavikDecoderContext &context,
                                                                 PyObject *object) {
  // A set cannot be indexed, so decodeItems gets a list copy. The order of that copy means
  // nothing, which is why the items are decoded without a position.
  P_TavikSRef list(PySequence_List(object));
  if (!list) {
    throw P_TavikPythonError{};
  }
  auto values = decodeItems(context, list.get(), false);
  // An empty set becomes a set of int64, whereas an empty list becomes a vector of any.
  auto elementType = deduceType(values, Tavik::TypeInt64::Instance());
  auto set = Tavik::ValueSet::make(Tavik::TypeSet::make(elementType));
  for (const auto &value : values) {
    set->add(asElement(elementType, value));
  }
  return set;
}

std::shared_ptr<Tavik::ValueMap> P_TavikDecoderDeduce::decodeDict(P_TavikDecoderContext &context,
                                                                  PyObject *object) {
  // For a dict subclass PyMapping_Items calls its items() method, so an override decides what is
  // read. That is also why the shape of each pair is tested below.
  P_TavikSRef items(PyDict_CheckExact(object) ? PyDict_Items(object) : PyMapping_Items(object));
  if (!items) {
    throw P_TavikPythonError{};
  }
  std::vector<std::shared_ptr<Tavik::Value>> keys;
  std::vector<std::shared_ptr<Tavik::Value>> values;
  Py_ssize_t length = PyList_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyObject *item = PyList_GET_ITEM(items.get(), i);
    P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
      throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(item), "tuple");
    }
    {
      // The inner block closes "key" before "value" opens; without it the value would be decoded
      // with both components open.
      P_TavikDecoderComponent side(context, "key");
      keys.push_back(decodeValue(context, PyTuple_GET_ITEM(item, 0)));
    }
    P_TavikDecoderComponent side(context, "value");
    values.push_back(decodeValue(context, PyTuple_GET_ITEM(item, 1)));
  }
  // Keys and values are deduced apart: {1: "a", "b": "c"} has a variant key type and a plain
  // string value type.
  auto keyType = deduceType(keys, Tavik::TypeString::Instance());
  auto valueType = deduceType(values, Tavik::TypeAny::Instance());
  auto map = Tavik::ValueMap::make(Tavik::TypeMap::make(keyType, valueType));
  for (size_t i = 0; i < keys.size(); ++i) {
    map->set(asElement(keyType, keys[i]), asElement(valueType, values[i]));
  }
  return map;
}

std::shared_ptr<Tavik::Type>
P_TavikDecoderDeduce::deduceType(const std::vector<std::shared_ptr<Tavik::Value>> &values,
                                 const std::shared_ptr<Tavik::Type> &defaultType) {
  if (values.empty()) {
    return defaultType;
  }
  std::map<std::string, std::shared_ptr<Tavik::Type>> types;
  const Tavik::Type *last = nullptr;
  for (const auto &value : values) {
    auto type = value->type();
    // Runs of one type object (the primitive singletons) need no text.
    if (type.get() == last) {
      continue;
    }
    last = type.get();
    // emplace keeps the first type stored under a representation, so later type objects with the
    // same text add no member.
    types.emplace(type->representation(), std::move(type));
  }
  if (types.size() == 1) {
    return types.begin()->second;
  }
  std::vector<std::shared_ptr<Tavik::Type>> members;
  members.reserve(types.size());
  for (auto &[representation, type] : types) {
    members.push_back(type);
  }
  return Tavik::TypeVariant::make(std::move(members));
}
