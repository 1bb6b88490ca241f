/*
 * Converts Tavik values to Python objects along two routes. encodeOrWrapValue takes a single
 * value: plain kinds go to encodePlain, which picks the converter for the kind, and the other
 * kinds are wrapped around the shared value. The bulk functions read native numbers straight from
 * vecs, mats, packed vectors or raw arrays and build tuples or lists, with the pyNumber overloads
 * choosing the Python constructor by C++ type. An unsupported kind is thrown as a panic error or,
 * in the helpers and encodeListPackedNumbers, answered as null with no Python error pending, so a
 * null result there has two meanings.
 */
#include "P_TavikEncoder.h"

#include "P_TavikDecoderContext.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorNumbers.h"

#include <algorithm>
#include <string>

const std::string P_TavikEncoder::Component = "P_TavikEncoder";

namespace {

// The overload follows the element's C++ type, which lets the templates below handle the ten
// numeric kinds without a switch of their own.
PyObject *pyNumber(uint8_t v) { return PyLong_FromUnsignedLong(v); }
PyObject *pyNumber(uint16_t v) { return PyLong_FromUnsignedLong(v); }
PyObject *pyNumber(uint32_t v) { return PyLong_FromUnsignedLong(v); }
// unsigned long may have only 32 bits, as on Windows, so 64-bit numbers go through the long long
// constructors.
PyObject *pyNumber(uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
PyObject *pyNumber(int8_t v) { return PyLong_FromLong(v); }
PyObject *pyNumber(int16_t v) { return PyLong_FromLong(v); }
PyObject *pyNumber(int32_t v) { return PyLong_FromLong(v); }
PyObject *pyNumber(int64_t v) { return PyLong_FromLongLong(v); }
// Widening to double is exact, so the float nearest 0.1 shows in Python as 0.10000000149011612,
// not 0.1.
PyObject *pyNumber(float v) { return PyFloat_FromDouble(static_cast<double>(v)); }
PyObject *pyNumber(double v) { return PyFloat_FromDouble(v); }

// A tuple of count elements, element i taken from values[i * stride].
template <class T> PyObject *tupleOf(const T *values, uint64_t count, uint64_t stride = 1) {
  PyObject *tuple = PyTuple_New(static_cast<Py_ssize_t>(count));
  if (tuple == nullptr) {
    return nullptr;
  }
  for (uint64_t i = 0; i < count; ++i) {
    PyObject *item = pyNumber(values[i * stride]);
    if (item == nullptr) {
      // Releasing the tuple also releases the items stored so far; slots not yet filled are null,
      // which its deallocation accepts.
      Py_DECREF(tuple);
      return nullptr;
    }
    // Takes over the reference to item, so item is not released here. This is allowed only because
    // the tuple is new and not yet visible to other code.
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), item);
  }
  return tuple;
}

// Calls f with the typed element pointer of the array.
template <class F>
PyObject *withElements(const Tavik::NumericArray &array, Tavik::TypeCode code, const std::string &operation,
                       F &&f) {
  switch (code) {
  case Tavik::TypeCode::UInt8: return f(array.getUInt8s(operation));
  case Tavik::TypeCode::UInt16: return f(array.getUInt16s(operation));
  case Tavik::TypeCode::UInt32: return f(array.getUInt32s(operation));
  case Tavik::TypeCode::UInt64: return f(array.getUInt64s(operation));
  case Tavik::TypeCode::Int8: return f(array.getInt8s(operation));
  case Tavik::TypeCode::Int16: return f(array.getInt16s(operation));
  case Tavik::TypeCode::Int32: return f(array.getInt32s(operation));
  case Tavik::TypeCode::Int64: return f(array.getInt64s(operation));
  case Tavik::TypeCode::Float: return f(array.getFloats(operation));
  case Tavik::TypeCode::Double: return f(array.getDoubles(operation));
  // Null without a Python error: a caller must rule this case out beforehand or tell it from a
  // failed allocation with PyErr_Occurred.
  default: return nullptr;
  }
}

// A list of the count elements of a packed vector of plain numbers N, read
// a chunk at a time into a buffer on the stack.
template <class N> PyObject *listOfPackedNumbers(const Tavik::ValueVector &vector, uint64_t count) {
  // Held by an owner rather than a bare pointer, because readNumbers can throw with the list half
  // filled; release at the end hands the reference to the caller.
  P_TavikSRef list(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) {
    return nullptr;
  }
  // Bounds the stack buffer: with 8-byte numbers it takes 4096 bytes, however long the vector is.
  constexpr uint64_t chunk = 512;
  N numbers[chunk];
  for (uint64_t first = 0; first < count; first += chunk) {
    // The last chunk may be short: 1200 elements are read as 512, 512 and 176. A count of zero
    // skips the loop and gives an empty list.
    const uint64_t n = std::min(chunk, count - first);
    vector.readNumbers(first, n, numbers);
    for (uint64_t k = 0; k < n; ++k) {
      PyObject *item = pyNumber(numbers[k]);
      if (item == nullptr) {
        return nullptr;
      }
      // The list index counts from the start of the vector: k = 3 in the second chunk fills slot
      // 515. The list takes over the reference to item.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(first + k), item);
    }
  }
  return list.release();
}

// An unchecked cast: the caller must have matched the value's code to V first, as the switch in
// encodePlain does.
template <class V> const V *as(const Tavik::Value &value) { return static_cast<const V *>(&value); }

// The same unchecked cast for a shared pointer; the result shares ownership with the argument, so
// a wrapper made from it can keep the value alive.
template <class V> std::shared_ptr<V> shared(const std::shared_ptr<Tavik::Value> &value) {
  return std::static_pointer_cast<V>(value);
}

// The size is passed explicitly, so a NUL inside the text does not cut it short. Malformed UTF-8
// gives null with a UnicodeDecodeError pending.
PyObject *pyText(const std::string &text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

} // namespace

PyObject *P_TavikEncoder::encodePlain(const Tavik::Value &value) {
  using Tavik::TypeCode;
  switch (value.code()) {
  case TypeCode::Void: Py_RETURN_NONE;
  case TypeCode::Bool: return encodeBool(as<Tavik::ValueBool>(value));
  case TypeCode::UInt8: return encodeUInt8(as<Tavik::ValueUInt8>(value));
  case TypeCode::UInt16: return encodeUInt16(as<Tavik::ValueUInt16>(value));
  case TypeCode::UInt32: return encodeUInt32(as<Tavik::ValueUInt32>(value));
  case TypeCode::UInt64: return encodeUInt64(as<Tavik::ValueUInt64>(value));
  case TypeCode::Int8: return encodeInt8(as<Tavik::ValueInt8>(value));
  case TypeCode::Int16: return encodeInt16(as<Tavik::ValueInt16>(value));
  case TypeCode::Int32: return encodeInt32(as<Tavik::ValueInt32>(value));
  case TypeCode::Int64: return encodeInt64(as<Tavik::ValueInt64>(value));
  case TypeCode::Float: return encodeFloat(as<Tavik::ValueFloat>(value));
  case TypeCode::Double: return encodeDouble(as<Tavik::ValueDouble>(value));
  case TypeCode::String: return encodeString(as<Tavik::ValueString>(value));
  default: break;
  }
  // Reached by a kind for which isPlain is false. It is thrown, not returned as null, so a caller
  // must let C++ exceptions through or translate them.
  throw Tavik::PanicErrors::unhandledType(Component, "encodePlain", value.type());
}

PyObject *P_TavikEncoder::encodeOrWrapValue(const std::shared_ptr<Tavik::Value> &value) {
  using Tavik::TypeCode;
  // Must come first: the switch below has no cases for the plain kinds, and they would otherwise
  // reach wrapValue.
  if (isPlain(value->code())) {
    return encodePlain(*value);
  }
  // These four kinds have Python constructors of their own and so do not go through the general
  // wrapper.
  switch (value->typeCode()) {
  case TypeCode::BlobId: return P_Tavik_ValueBlobId_New(shared<Tavik::ValueBlobId>(value));
  case TypeCode::CommitId: return P_Tavik_ValueCommitId_New(shared<Tavik::ValueCommitId>(value));
  case TypeCode::UUId: return P_Tavik_ValueUUId_New(shared<Tavik::ValueUUId>(value));
  case TypeCode::Blob: return P_Tavik_ValueBlob_New(shared<Tavik::ValueBlob>(value));
  default: break;
  }
  // Relies on the numeric order of TypeCode: the remaining kinds up to Key are wrapped, and a code
  // past Key ends in the panic below.
  if (value->typeCode() <= TypeCode::Key) {
    return P_TavikWrapper::wrapValue(value);
  }
  throw Tavik::PanicErrors::unhandledType(Component, "encodeOrWrapValue", value->type());
}

// Gives Python's True or False singleton, as a new reference.
PyObject *P_TavikEncoder::encodeBool(const Tavik::ValueBool *value) { return PyBool_FromLong(value->value); }
PyObject *P_TavikEncoder::encodeUInt8(const Tavik::ValueUInt8 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeUInt16(const Tavik::ValueUInt16 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeUInt32(const Tavik::ValueUInt32 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeUInt64(const Tavik::ValueUInt64 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeInt8(const Tavik::ValueInt8 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeInt16(const Tavik::ValueInt16 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeInt32(const Tavik::ValueInt32 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeInt64(const Tavik::ValueInt64 *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeFloat(const Tavik::ValueFloat *value) { return pyNumber(value->value); }
PyObject *P_TavikEncoder::encodeDouble(const Tavik::ValueDouble *value) { return pyNumber(value->value); }

// Gives the id as a str, whereas encodeOrWrapValue gives a wrapper object for the same value.
PyObject *P_TavikEncoder::encodeBlobId(const Tavik::ValueBlobId *value) {
  return pyText(value->value.hexString());
}

PyObject *P_TavikEncoder::encodeCommitId(const Tavik::ValueCommitId *value) {
  return pyText(value->value.hexString());
}

PyObject *P_TavikEncoder::encodeUUID(const Tavik::ValueUUId *value) {
  return pyText(value->value.uuidString());
}

PyObject *P_TavikEncoder::encodeString(const Tavik::ValueString *value) { return pyText(value->value); }

PyObject *P_TavikEncoder::encodeTupleVec(const Tavik::ValueVec *value) {
  static const std::string operation = "encodeTupleVec";
  const auto &array = *value->array();
  auto type = std::static_pointer_cast<Tavik::TypeVec>(value->type());
  uint64_t count = array.size(operation);
  PyObject *tuple = withElements(array, type->elementType->typeCode, operation,
                                 [count](const auto *elements) { return tupleOf(elements, count); });
  // Null has two causes here. With an error pending, building the tuple failed and null is passed
  // on; with none, withElements had no case for the element type, which becomes a panic error.
  if (tuple == nullptr && !PyErr_Occurred()) {
    throw Tavik::PanicErrors::unhandledType(Component, operation, type->elementType);
  }
  return tuple;
}

PyObject *P_TavikEncoder::encodeTupleMat(const Tavik::ValueMat *value) {
  auto type = std::static_pointer_cast<Tavik::TypeMat>(value->type());
  PyObject *tuple = PyTuple_New(static_cast<Py_ssize_t>(type->columns));
  if (tuple == nullptr) {
    return nullptr;
  }
  for (uint64_t c = 0; c < type->columns; ++c) {
    PyObject *column;
    // The column encoder throws for non-numeric elements, and the tuple is a bare pointer, so it
    // has to be released by hand before the exception goes on.
    try {
      column = encodeTupleMatColumn(value, c);
    } catch (...) {
      Py_DECREF(tuple);
      throw;
    }
    // Here the failure is a Python error already pending, so null is enough once the partly filled
    // tuple is released.
    if (column == nullptr) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(c), column);
  }
  return tuple;
}

PyObject *P_TavikEncoder::encodeTupleMatColumn(const Tavik::ValueMat *value, unsigned long column) {
  static const std::string operation = "encodeTupleMatColumn";
  auto type = std::static_pointer_cast<Tavik::TypeMat>(value->type());
  // Refused before withElements is called, since its default case would answer null without a
  // Python error and encodeTupleMat would pass that on.
  if (!Tavik::TypeHelper::isNumeric(type->elementType->typeCode)) {
    throw Tavik::PanicErrors::unhandledType(Component, operation, type->elementType);
  }
  const uint64_t rows = type->rows;
  const auto &array = *value->array();
  return withElements(array, type->elementType->typeCode, operation, [rows, column](const auto *elements) {
    // Elements are stored column after column: with 3 rows, column 2 starts at element 6 and takes
    // elements 6, 7 and 8. The column must be below type->columns, which the loop in
    // encodeTupleMat ensures.
    return tupleOf(elements + column * rows, rows);
  });
}

PyObject *P_TavikEncoder::encodeListPackedNumbers(const Tavik::ValueVector *value) {
  // Not a failure: null without an error tells the caller that this vector has no bulk form and
  // must be read element by element.
  if (!value->isPackSized() && !value->numbers()) {
    return nullptr;
  }
  const uint64_t count = value->size();
  // The element type chooses the buffer type that readNumbers fills. A type outside the ten
  // numeric kinds ends in the same null without an error as above.
  switch (static_cast<const Tavik::TypeVector &>(*value->type()).elementType->typeCode) {
  case Tavik::TypeCode::UInt8: return listOfPackedNumbers<uint8_t>(*value, count);
  case Tavik::TypeCode::UInt16: return listOfPackedNumbers<uint16_t>(*value, count);
  case Tavik::TypeCode::UInt32: return listOfPackedNumbers<uint32_t>(*value, count);
  case Tavik::TypeCode::UInt64: return listOfPackedNumbers<uint64_t>(*value, count);
  case Tavik::TypeCode::Int8: return listOfPackedNumbers<int8_t>(*value, count);
  case Tavik::TypeCode::Int16: return listOfPackedNumbers<int16_t>(*value, count);
  case Tavik::TypeCode::Int32: return listOfPackedNumbers<int32_t>(*value, count);
  case Tavik::TypeCode::Int64: return listOfPackedNumbers<int64_t>(*value, count);
  case Tavik::TypeCode::Float: return listOfPackedNumbers<float>(*value, count);
  case Tavik::TypeCode::Double: return listOfPackedNumbers<double>(*value, count);
  default: return nullptr;
  }
}

PyObject *P_TavikEncoder::encodeKeptNumber(const Tavik::ValueVectorNumbers &numbers, uint64_t index) {
  // byKind turns the runtime code into the type N, so the number is read in its own type and the
  // matching pyNumber overload is chosen at compile time.
  return Tavik::ValueVectorNumbers::byKind(numbers.code(),
                                           [&]<class N>() { return pyNumber(numbers.number<N>(index)); });
}

// As in the nine functions that follow, values must point to at least count elements. A count of
// zero reads nothing and gives an empty tuple.
PyObject *P_TavikEncoder::encodeTupleUInt8s(const uint8_t *values, uint64_t count) {
  return tupleOf(values, count);
}
PyObject *P_TavikEncoder::encodeTupleUInt16s(const uint16_t *values, uint64_t count) {
  return tupleOf(values, count);
}
PyObject *P_TavikEncoder::encodeTupleUInt32s(const uint32_t *values, uint64_t count) {
  return tupleOf(values, count);
}
// The full unsigned range is kept: the largest element arrives as 18446744073709551615, not as a
// negative number.
PyObject *P_TavikEncoder::encodeTupleUInt64s(const uint64_t *values, uint64_t count) {
  return tupleOf(values, count);
}
PyObject *P_TavikEncoder::encodeTupleInt8s(const int8_t *values, uint64_t count) {
  return tupleOf(values, count);
}
PyObject *P_TavikEncoder::encodeTupleInt16s(const int16_t *values, uint64_t count) {
  return tupleOf(values, count);
}
PyObject *P_TavikEncoder::encodeTupleInt32s(const int32_t *values, uint64_t count) {
  return tupleOf(values, count);
}
PyObject *P_TavikEncoder::encodeTupleInt64s(const int64_t *values, uint64_t count) {
  return tupleOf(values, count);
}
PyObject *P_TavikEncoder::encodeTupleFloats(const float *values, uint64_t count) {
  return tupleOf(values, count);
}
// A Python float is itself a double, so the elements pass through without rounding, infinities and
// NaN included.
PyObject *P_TavikEncoder::encodeTupleDoubles(const double *values, uint64_t count) {
  return tupleOf(values, count);
}
