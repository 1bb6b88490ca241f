/*
 * Turns one Python object into one scalar, text, identifier or blob value. The work has two
 * layers: the check functions read a native Python object into a plain C++ value, and the decode
 * functions first accept the wrapper of their own kind and otherwise build a new value from what a
 * check or a parser returns. Refusals made here are thrown from P_TavikDecoderErrors, and a Python
 * error raised by a conversion is cleared first, so the two are not reported together. The
 * functions call the Python C API directly, so the caller must hold the GIL.
 */
#include "P_TavikDecoderHelper.h"

#include "P_TavikDecoderErrors.h"
#include "P_TavikTypes.h"

#include "Tavik_Base64.h"
#include "Tavik_NumericParser.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVoid.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Reads at full width first and narrows afterwards, so the cast never cuts bits off. For uint8,
// 255 passes and 256 is outOfRange, while -1 already fails in the 64-bit read and is reported as a
// failed "UnsignedLongLong" conversion.
template <class T> T narrowUnsigned(P_TavikDecoderContext &context, PyObject *object, const char *typeName) {
  uint64_t value = P_TavikDecoderHelper::checkAsUnsignedLongLong(context, object);
  if (value > std::numeric_limits<T>::max()) {
    throw P_TavikDecoderErrors::outOfRange(context, typeName);
  }
  return static_cast<T>(value);
}

// Both ends need the test here: for int8, -128 and 127 pass, while -129 and 128 are outOfRange. An
// int beyond 64 bits never gets this far, as checkAsLongLong refuses it.
template <class T> T narrowSigned(P_TavikDecoderContext &context, PyObject *object, const char *typeName) {
  int64_t value = P_TavikDecoderHelper::checkAsLongLong(context, object);
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
    throw P_TavikDecoderErrors::outOfRange(context, typeName);
  }
  return static_cast<T>(value);
}

// The wrapper of the kind gives its own value; otherwise make(check(object)).
template <class V, class Check>
std::shared_ptr<V> decodeNumber(P_TavikDecoderContext &context, PyObject *object,
                                int (*isWrapper)(PyObject *), Check check) {
  // A native number is never a wrapper: its instance test is skipped.
  if (!PyLong_CheckExact(object) && !PyFloat_CheckExact(object) && isWrapper(object)) {
    // V and isWrapper must name the same kind, because the instance test is all that stands before
    // the object is read as a wrapper of V.
    return P_TavikShared_Get<V>(object);
  }
  // True and False also arrive here, since bool is a subclass of int and not exactly int. The
  // integer checks take them as 1 and 0; checkAsDouble refuses them.
  return V::make(check(context, object));
}

} // namespace

// Takes int and its subclasses, bool included, but no float, not even 3.0. No Python error may be
// pending on entry, or a valid largest value would be read as a failure.
uint64_t P_TavikDecoderHelper::checkAsUnsignedLongLong(P_TavikDecoderContext &context, PyObject *object) {
  if (!PyLong_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "long");
  }
  unsigned long long value = PyLong_AsUnsignedLongLong(object);
  // The failure marker is also a legal result: 18446744073709551615 has the same bits as -1. Only
  // a pending Python error tells the two apart; a negative int or one above that value raises
  // OverflowError.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    // The refusal travels as a C++ exception, so the OverflowError must not stay pending, where
    // later Python calls would take it for their own.
    PyErr_Clear();
    throw P_TavikDecoderErrors::asValue(context, "UnsignedLongLong");
  }
  return value;
}

uint8_t P_TavikDecoderHelper::checkUInt8(P_TavikDecoderContext &context, PyObject *object) {
  return narrowUnsigned<uint8_t>(context, object, "uint8");
}

uint16_t P_TavikDecoderHelper::checkUInt16(P_TavikDecoderContext &context, PyObject *object) {
  return narrowUnsigned<uint16_t>(context, object, "uint16");
}

uint32_t P_TavikDecoderHelper::checkUInt32(P_TavikDecoderContext &context, PyObject *object) {
  return narrowUnsigned<uint32_t>(context, object, "uint32");
}

uint64_t P_TavikDecoderHelper::checkUInt64(P_TavikDecoderContext &context, PyObject *object) {
  return checkAsUnsignedLongLong(context, object);
}

// The signed counterpart of checkAsUnsignedLongLong, with the same rule about pending errors. It
// covers -9223372036854775808 to 9223372036854775807.
int64_t P_TavikDecoderHelper::checkAsLongLong(P_TavikDecoderContext &context, PyObject *object) {
  if (!PyLong_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "long");
  }
  long long value = PyLong_AsLongLong(object);
  // An ordinary -1 takes this path too and must pass, hence the second test.
  if (value == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    throw P_TavikDecoderErrors::asValue(context, "LongLong");
  }
  return value;
}

int8_t P_TavikDecoderHelper::checkInt8(P_TavikDecoderContext &context, PyObject *object) {
  return narrowSigned<int8_t>(context, object, "int8");
}

int16_t P_TavikDecoderHelper::checkInt16(P_TavikDecoderContext &context, PyObject *object) {
  return narrowSigned<int16_t>(context, object, "int16");
}

int32_t P_TavikDecoderHelper::checkInt32(P_TavikDecoderContext &context, PyObject *object) {
  return narrowSigned<int32_t>(context, object, "int32");
}

int64_t P_TavikDecoderHelper::checkInt64(P_TavikDecoderContext &context, PyObject *object) {
  return checkAsLongLong(context, object);
}

// Stricter than the integer checks: only exact float and exact int are taken, so bool and
// subclasses of float are refused. An int above 2^53 may be rounded without an error:
// 9007199254740993 becomes 9007199254740992.
double P_TavikDecoderHelper::checkAsDouble(P_TavikDecoderContext &context, PyObject *object) {
  if (PyFloat_CheckExact(object)) {
    return PyFloat_AS_DOUBLE(object);
  }
  if (PyLong_CheckExact(object)) {
    double value = PyLong_AsDouble(object);
    // An int too large for a double raises OverflowError and returns -1.0, which is also what the
    // int -1 gives.
    if (value == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      throw P_TavikDecoderErrors::asValue(context, "double");
    }
    return value;
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "float");
}

// An empty result means that no float is given for the number; the caller decides how to report
// that.
std::optional<float> P_TavikDecoderHelper::queryFloatPastLargest(double value) {
  if (std::isnan(value)) {
    // NaN compares false with every bound, so it is settled before the search for the nearest
    // float and stays NaN.
    return static_cast<float>(value);
  }
  return Tavik::NumericParser::queryNearestFloat(value);
}

float P_TavikDecoderHelper::checkAsFloat(P_TavikDecoderContext &context, PyObject *object) {
  // The number goes through double even when the object is an int, so a float result can be
  // rounded twice, first to double and then to float.
  const auto value = queryFloat(checkAsDouble(context, object));
  if (!value) {
    throw P_TavikDecoderErrors::outOfRange(context, "float", Tavik::NumericParser::floatRangeText());
  }
  return *value;
}

// Expects a str; the decoders test for that before they call. The size comes from Python and not
// from a terminator, so a NUL inside the text is kept: "a\0b" gives three bytes.
std::string P_TavikDecoderHelper::checkText(P_TavikDecoderContext &context, PyObject *object) {
  Py_ssize_t size = 0;
  const char *data = PyUnicode_AsUTF8AndSize(object, &size);
  // A lone surrogate such as U+D800 has no UTF-8 form and ends here.
  if (data == nullptr) {
    PyErr_Clear();
    throw P_TavikDecoderErrors::asValue(context, "UTF8");
  }
  // The bytes belong to the str object, so they are copied before that object can go away.
  return std::string(data, static_cast<size_t>(size));
}

// Takes no object, so the caller must already have settled that void is the right reading.
std::shared_ptr<Tavik::ValueVoid> P_TavikDecoderHelper::decodeVoid() { return Tavik::ValueVoid::Instance(); }

std::shared_ptr<Tavik::ValueBool> P_TavikDecoderHelper::decodeBool(P_TavikDecoderContext &context,
                                                                   PyObject *object) {
  if (P_Tavik_ValueBool_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueBool>(object);
  }
  // Compares by identity, which is enough because Python has exactly one True and one False. The
  // ints 1 and 0 are refused, although they equal them.
  if (object == Py_True) {
    return Tavik::ValueBool::True();
  }
  if (object == Py_False) {
    return Tavik::ValueBool::False();
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "bool");
}

std::shared_ptr<Tavik::ValueUInt8> P_TavikDecoderHelper::decodeUInt8(P_TavikDecoderContext &context,
                                                                     PyObject *object) {
  return decodeNumber<Tavik::ValueUInt8>(context, object, P_Tavik_ValueUInt8_Check, checkUInt8);
}

std::shared_ptr<Tavik::ValueUInt16> P_TavikDecoderHelper::decodeUInt16(P_TavikDecoderContext &context,
                                                                       PyObject *object) {
  // Has to be a named local: it lives until the function returns or throws, and so still exists
  // when the checks below build their message. A temporary would end at its semicolon.
  P_TavikDecoderComponent component(context, "uint16");
  return decodeNumber<Tavik::ValueUInt16>(context, object, P_Tavik_ValueUInt16_Check, checkUInt16);
}

std::shared_ptr<Tavik::ValueUInt32> P_TavikDecoderHelper::decodeUInt32(P_TavikDecoderContext &context,
                                                                       PyObject *object) {
  P_TavikDecoderComponent component(context, "uint32");
  return decodeNumber<Tavik::ValueUInt32>(context, object, P_Tavik_ValueUInt32_Check, checkUInt32);
}

std::shared_ptr<Tavik::ValueUInt64> P_TavikDecoderHelper::decodeUInt64(P_TavikDecoderContext &context,
                                                                       PyObject *object) {
  P_TavikDecoderComponent component(context, "uint64");
  // The 64-bit kinds need no narrowing, so the full-width check is passed as it is.
  return decodeNumber<Tavik::ValueUInt64>(context, object, P_Tavik_ValueUInt64_Check,
                                          checkAsUnsignedLongLong);
}

std::shared_ptr<Tavik::ValueInt8> P_TavikDecoderHelper::decodeInt8(P_TavikDecoderContext &context,
                                                                   PyObject *object) {
  P_TavikDecoderComponent component(context, "int8");
  return decodeNumber<Tavik::ValueInt8>(context, object, P_Tavik_ValueInt8_Check, checkInt8);
}

std::shared_ptr<Tavik::ValueInt16> P_TavikDecoderHelper::decodeInt16(P_TavikDecoderContext &context,
                                                                     PyObject *object) {
  P_TavikDecoderComponent component(context, "int16");
  return decodeNumber<Tavik::ValueInt16>(context, object, P_Tavik_ValueInt16_Check, checkInt16);
}

std::shared_ptr<Tavik::ValueInt32> P_TavikDecoderHelper::decodeInt32(P_TavikDecoderContext &context,
                                                                     PyObject *object) {
  P_TavikDecoderComponent component(context, "int32");
  return decodeNumber<Tavik::ValueInt32>(context, object, P_Tavik_ValueInt32_Check, checkInt32);
}

std::shared_ptr<Tavik::ValueInt64> P_TavikDecoderHelper::decodeInt64(P_TavikDecoderContext &context,
                                                                     PyObject *object) {
  P_TavikDecoderComponent component(context, "int64");
  return decodeNumber<Tavik::ValueInt64>(context, object, P_Tavik_ValueInt64_Check, checkAsLongLong);
}

std::shared_ptr<Tavik::ValueFloat> P_TavikDecoderHelper::decodeFloat(P_TavikDecoderContext &context,
                                                                     PyObject *object) {
  P_TavikDecoderComponent component(context, "float");
  return decodeNumber<Tavik::ValueFloat>(context, object, P_Tavik_ValueFloat_Check, checkAsFloat);
}

std::shared_ptr<Tavik::ValueDouble> P_TavikDecoderHelper::decodeDouble(P_TavikDecoderContext &context,
                                                                       PyObject *object) {
  P_TavikDecoderComponent component(context, "double");
  return decodeNumber<Tavik::ValueDouble>(context, object, P_Tavik_ValueDouble_Check, checkAsDouble);
}

std::shared_ptr<Tavik::ValueBlobId> P_TavikDecoderHelper::decodeBlobId(P_TavikDecoderContext &context,
                                                                       PyObject *object) {
  P_TavikDecoderComponent component(context, "blob_id");
  if (P_Tavik_ValueBlobId_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueBlobId>(object);
  }
  if (PyUnicode_Check(object)) {
    // Two steps can refuse the text: checkText when it has no UTF-8 form, and then parse. Nothing
    // is caught here, so whatever parse throws reaches the caller unchanged. The commit_id and
    // uuid decoders follow the same pattern.
    return Tavik::ValueBlobId::make(Tavik::BlobId::parse(checkText(context, object)));
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "str or blob_id");
}

std::shared_ptr<Tavik::ValueCommitId> P_TavikDecoderHelper::decodeCommitId(P_TavikDecoderContext &context,
                                                                           PyObject *object) {
  P_TavikDecoderComponent component(context, "commit_id");
  if (P_Tavik_ValueCommitId_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueCommitId>(object);
  }
  if (PyUnicode_Check(object)) {
    return Tavik::ValueCommitId::make(Tavik::CommitId::parse(checkText(context, object)));
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "str or commit_id");
}

std::shared_ptr<Tavik::ValueUUId> P_TavikDecoderHelper::decodeUUID(P_TavikDecoderContext &context,
                                                                   PyObject *object) {
  P_TavikDecoderComponent component(context, "uuid");
  if (P_Tavik_ValueUUId_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueUUId>(object);
  }
  if (PyUnicode_Check(object)) {
    return Tavik::ValueUUId::make(Tavik::UUId::parse(checkText(context, object)));
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "str");
}

std::shared_ptr<Tavik::ValueString> P_TavikDecoderHelper::decodeString(P_TavikDecoderContext &context,
                                                                       PyObject *object) {
  P_TavikDecoderComponent component(context, "string");
  if (P_Tavik_ValueString_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueString>(object);
  }
  if (PyUnicode_Check(object)) {
    return Tavik::ValueString::make(checkText(context, object));
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "str");
}

// The Python type decides how the content is read: the str "YWJj" is base64 and gives the three
// bytes of "abc", while the bytes object b"YWJj" is taken as it stands and gives four.
std::shared_ptr<Tavik::ValueBlob> P_TavikDecoderHelper::decodeBlob(P_TavikDecoderContext &context,
                                                                   PyObject *object) {
  P_TavikDecoderComponent component(context, "blob");
  if (P_Tavik_ValueBlob_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueBlob>(object);
  }
  // Only an exact str counts as base64. An instance of a subclass goes on to the buffer test and
  // is refused unless it offers a buffer.
  if (PyUnicode_CheckExact(object)) {
    return decodeBlobBase64(context, object);
  }
  if (PyObject_CheckBuffer(object)) {
    return decodeBlobBuffer(context, object);
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "buffer|str(base64)");
}

std::shared_ptr<Tavik::ValueBlob> P_TavikDecoderHelper::decodeBlobBuffer(P_TavikDecoderContext &context,
                                                                         PyObject *object) {
  P_TavikDecoderComponent component(context, "blob");
  Py_buffer view;
  // PyBUF_ND asks for a shape but no strides, so the exporter must offer C-contiguous memory or
  // fail. Writable memory is not requested, which lets read-only objects such as bytes through.
  // After a failure there is no view to release.
  if (PyObject_GetBuffer(object, &view, PyBUF_ND) != 0) {
    PyErr_Clear();
    throw P_TavikDecoderErrors::unexpectedBufferShape(context);
  }
  // Guards the flat copy below, which would read wrong bytes if the items had gaps between them.
  // From here on the view is held, so each way out must release it once.
  if (!PyBuffer_IsContiguous(&view, 'C')) {
    PyBuffer_Release(&view);
    throw P_TavikDecoderErrors::unexpectedBufferShape(context);
  }
  Tavik::Blob bytes;
  // The copy may run out of memory, and without this catch the exporter would stay locked; a
  // bytearray, for one, cannot be resized while a view is open.
  try {
    const auto *data = static_cast<const uint8_t *>(view.buf);
    // view.len counts bytes over all dimensions, so a 2 by 3 buffer of one-byte items copies 6.
    // The copy has to be finished before the release, after which data may no longer be read.
    bytes.assign(data, data + view.len);
  } catch (...) {
    PyBuffer_Release(&view);
    throw;
  }
  PyBuffer_Release(&view);
  return Tavik::ValueBlob::make(std::move(bytes));
}

// Expects a str, which decodeBlob has tested. The text is first copied out as UTF-8 and only then
// decoded, so a str without that form is refused as a failed "UTF8" conversion.
std::shared_ptr<Tavik::ValueBlob> P_TavikDecoderHelper::decodeBlobBase64(P_TavikDecoderContext &context,
                                                                         PyObject *object) {
  return Tavik::ValueBlob::make(Tavik::Base64::decode(checkText(context, object)));
}
