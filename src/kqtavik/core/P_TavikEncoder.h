#pragma once

// Values as Python objects: native objects for void (None), bool, the ten
// numeric kinds and string; wrappers, sharing the value, for every other kind.
// Panic errors name the component "P_TavikEncoder". Every function returns a
// new reference, or null with a Python error set.

#include "Tavik_TypeCode.h"

#include <Python.h>
#include <string>

#include <cstdint>
#include <memory>

namespace Tavik {
class Value;
class ValueBlobId;
class ValueBool;
class ValueCommitId;
class ValueDouble;
class ValueFloat;
class ValueInt16;
class ValueInt32;
class ValueInt64;
class ValueInt8;
class ValueMat;
class ValueString;
class ValueUInt16;
class ValueUInt32;
class ValueUInt64;
class ValueUInt8;
class ValueUUId;
class ValueVec;
class ValueVector;
class ValueVectorNumbers;
} // namespace Tavik

class P_TavikEncoder {
public:
  P_TavikEncoder() = delete;

  static PyObject *encodeOrWrapValue(const std::shared_ptr<Tavik::Value> &value);
  // The plain kinds (void, bool, the numbers and string) are native objects,
  // made from the value alone: encodePlain gives what encodeOrWrapValue
  // gives, for a value of a plain kind only.
  static bool isPlain(Tavik::TypeCode code) {
    return code <= Tavik::TypeCode::Double || code == Tavik::TypeCode::String;
  }
  static PyObject *encodePlain(const Tavik::Value &value);

  static PyObject *encodeBool(const Tavik::ValueBool *value);
  static PyObject *encodeUInt8(const Tavik::ValueUInt8 *value);
  static PyObject *encodeUInt16(const Tavik::ValueUInt16 *value);
  static PyObject *encodeUInt32(const Tavik::ValueUInt32 *value);
  static PyObject *encodeUInt64(const Tavik::ValueUInt64 *value);
  static PyObject *encodeInt8(const Tavik::ValueInt8 *value);
  static PyObject *encodeInt16(const Tavik::ValueInt16 *value);
  static PyObject *encodeInt32(const Tavik::ValueInt32 *value);
  static PyObject *encodeInt64(const Tavik::ValueInt64 *value);
  static PyObject *encodeFloat(const Tavik::ValueFloat *value);
  static PyObject *encodeDouble(const Tavik::ValueDouble *value);
  // The id's text: 40 lowercase hexadecimal digits.
  static PyObject *encodeBlobId(const Tavik::ValueBlobId *value);
  static PyObject *encodeCommitId(const Tavik::ValueCommitId *value);
  // The 36-character 8-4-4-4-12 text.
  static PyObject *encodeUUID(const Tavik::ValueUUId *value);
  // The whole text, decoded as strict UTF-8.
  static PyObject *encodeString(const Tavik::ValueString *value);

  // A tuple of the elements; a mat gives one tuple per column.
  static PyObject *encodeTupleVec(const Tavik::ValueVec *value);
  static PyObject *encodeTupleMat(const Tavik::ValueMat *value);
  static PyObject *encodeTupleMatColumn(const Tavik::ValueMat *value, unsigned long column);
  // A list of the elements of a packed vector of plain numbers, or of a plain
  // one that keeps numbers (one made from a buffer), read in bulk rather than
  // through a value object each; the same numbers, and the same
  // core error for an element the codec refuses, as element by element. Null
  // with no error pending for any other vector.
  static PyObject *encodeListPackedNumbers(const Tavik::ValueVector *value);
  // Element index (below its size) of the numbers a plain vector keeps, as
  // the native number that element's value encodes to, without making it.
  static PyObject *encodeKeptNumber(const Tavik::ValueVectorNumbers &numbers, uint64_t index);

  static PyObject *encodeTupleUInt8s(const uint8_t *values, uint64_t count);
  static PyObject *encodeTupleUInt16s(const uint16_t *values, uint64_t count);
  static PyObject *encodeTupleUInt32s(const uint32_t *values, uint64_t count);
  static PyObject *encodeTupleUInt64s(const uint64_t *values, uint64_t count);
  static PyObject *encodeTupleInt8s(const int8_t *values, uint64_t count);
  static PyObject *encodeTupleInt16s(const int16_t *values, uint64_t count);
  static PyObject *encodeTupleInt32s(const int32_t *values, uint64_t count);
  static PyObject *encodeTupleInt64s(const int64_t *values, uint64_t count);
  static PyObject *encodeTupleFloats(const float *values, uint64_t count);
  static PyObject *encodeTupleDoubles(const double *values, uint64_t count);

public:
  // The component that its errors name.
  static const std::string Component;
};
