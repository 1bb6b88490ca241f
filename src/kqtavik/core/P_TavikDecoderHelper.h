#pragma once

// The rules by which one Python object becomes a value of a primitive kind
// (type codes 0 to 16). The check functions turn an object into a native
// number and append no path component; the decode functions first accept a
// wrapper of their own kind unchanged (its value is shared, not copied), and
// otherwise convert a native object. Every refusal is thrown as a
// Tavik::Error, with no Python error left pending.

#include "P_TavikDecoderContext.h"

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace Tavik {
class Value;
class ValueBlob;
class ValueBlobId;
class ValueBool;
class ValueCommitId;
class ValueDouble;
class ValueFloat;
class ValueInt16;
class ValueInt32;
class ValueInt64;
class ValueInt8;
class ValueString;
class ValueUInt16;
class ValueUInt32;
class ValueUInt64;
class ValueUInt8;
class ValueUUId;
class ValueVoid;
} // namespace Tavik

class P_TavikDecoderHelper {
public:
  P_TavikDecoderHelper() = delete;

  // Integers accept int and its subclasses (bool included); anything else is
  // refused with expected "long".
  static uint64_t checkAsUnsignedLongLong(P_TavikDecoderContext &context, PyObject *object);
  static uint8_t checkUInt8(P_TavikDecoderContext &context, PyObject *object);
  static uint16_t checkUInt16(P_TavikDecoderContext &context, PyObject *object);
  static uint32_t checkUInt32(P_TavikDecoderContext &context, PyObject *object);
  static uint64_t checkUInt64(P_TavikDecoderContext &context, PyObject *object);
  static int64_t checkAsLongLong(P_TavikDecoderContext &context, PyObject *object);
  static int8_t checkInt8(P_TavikDecoderContext &context, PyObject *object);
  static int16_t checkInt16(P_TavikDecoderContext &context, PyObject *object);
  static int32_t checkInt32(P_TavikDecoderContext &context, PyObject *object);
  static int64_t checkInt64(P_TavikDecoderContext &context, PyObject *object);
  // Exactly float or exactly int; anything else is refused with expected "float".
  static double checkAsDouble(P_TavikDecoderContext &context, PyObject *object);
  // The float a double is read as wherever a float is read from Python: the
  // float it rounds to (round to nearest, as a float store rounds it) when
  // that is finite, a NaN as it is; none for an infinity or a double that
  // rounds to one (half the last unit of the largest float past it, or more).
  static std::optional<float> queryFloat(double value) {
    // Within the largest float's magnitude the double narrows as it is; the
    // rest (NaN, and past it) is worked out out of line.
    if (std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())) [[likely]] {
      return static_cast<float>(value);
    }
    return queryFloatPastLargest(value);
  }
  // queryFloat of a NaN or of a magnitude past the largest float.
  static std::optional<float> queryFloatPastLargest(double value);
  // As checkAsDouble, then queryFloat; none gives outOfRange "float", naming
  // the floats' range.
  static float checkAsFloat(P_TavikDecoderContext &context, PyObject *object);

  // The UTF-8 text of a str, whole (a NUL stays in it, for the value model to
  // refuse). A str without a UTF-8 form is refused with asValue "UTF8".
  static std::string checkText(P_TavikDecoderContext &context, PyObject *object);

  static std::shared_ptr<Tavik::ValueVoid> decodeVoid();
  static std::shared_ptr<Tavik::ValueBool> decodeBool(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueUInt8> decodeUInt8(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueUInt16> decodeUInt16(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueUInt32> decodeUInt32(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueUInt64> decodeUInt64(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueInt8> decodeInt8(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueInt16> decodeInt16(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueInt32> decodeInt32(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueInt64> decodeInt64(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueFloat> decodeFloat(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueDouble> decodeDouble(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueBlobId> decodeBlobId(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueCommitId> decodeCommitId(P_TavikDecoderContext &context,
                                                              PyObject *object);
  static std::shared_ptr<Tavik::ValueUUId> decodeUUID(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueString> decodeString(P_TavikDecoderContext &context, PyObject *object);
  // Exactly str: Base64 text; else any object offering the buffer protocol.
  static std::shared_ptr<Tavik::ValueBlob> decodeBlob(P_TavikDecoderContext &context, PyObject *object);
  // A copy of the bytes of a C-contiguous buffer.
  static std::shared_ptr<Tavik::ValueBlob> decodeBlobBuffer(P_TavikDecoderContext &context, PyObject *object);
  static std::shared_ptr<Tavik::ValueBlob> decodeBlobBase64(P_TavikDecoderContext &context, PyObject *object);
};
