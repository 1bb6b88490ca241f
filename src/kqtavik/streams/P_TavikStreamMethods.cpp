/*
 * Carries out the typed reads and writes of Python stream objects, for single values and for
 * arrays, with Kind choosing the element type. A call first parses and checks its Python
 * arguments, then runs the stream operation in a lambda given to P_TavikStreamWhole, and last
 * wraps the result or returns None. Array writes try a direct conversion of plain lists, tuples
 * and bytes first and fall back to the typed decoder. Each of the four entry points catches C++
 * exceptions and turns them into Python errors.
 */
#include "P_TavikStreamMethods.h"

#include "P_TavikDecoderHelper.h"
#include "P_TavikError.h"
#include "P_TavikStreamUnlocked.h"
#include "P_TavikTypes.h"
#include "P_TavikWrapper.h"

#include "Tavik_NumericArray.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVec.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueVec.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace P_TavikStreamMethods {

namespace {

using Kwargs = char **;

// What an array method needs of its element kind.
struct StreamArrayKind {
  std::shared_ptr<Tavik::Type> (*elementType)();
  // Size of one element in bytes, used by readArray to bound the count.
  std::size_t width;
  // This name and the next are passed to NumericArray's read and write along with the stream.
  const char *readName;
  const char *writeName;
};

// Gives the Instance functions of the different types one common signature, so that their
// addresses fit the elementType column of the table.
template <class T> std::shared_ptr<Tavik::Type> streamElementType() { return T::Instance(); }

// Precondition: kind is one of the ten numeric kinds from UInt8 to Double. There is no check, and
// Bool, String or an identifier kind has no row here.
const StreamArrayKind &streamArrayKind(Kind kind) {
  static const StreamArrayKind kinds[] = {
      {streamElementType<Tavik::TypeUInt8>, 1, "read_uint8s", "write_uint8s"},
      {streamElementType<Tavik::TypeUInt16>, 2, "read_uint16s", "write_uint16s"},
      {streamElementType<Tavik::TypeUInt32>, 4, "read_uint32s", "write_uint32s"},
      {streamElementType<Tavik::TypeUInt64>, 8, "read_uint64s", "write_uint64s"},
      {streamElementType<Tavik::TypeInt8>, 1, "read_int8s", "write_int8s"},
      {streamElementType<Tavik::TypeInt16>, 2, "read_int16s", "write_int16s"},
      {streamElementType<Tavik::TypeInt32>, 4, "read_int32s", "write_int32s"},
      {streamElementType<Tavik::TypeInt64>, 8, "read_int64s", "write_int64s"},
      {streamElementType<Tavik::TypeFloat>, 4, "read_floats", "write_floats"},
      {streamElementType<Tavik::TypeDouble>, 8, "read_doubles", "write_doubles"},
  };
  // The row is found by distance from Kind::UInt8, so the rows must stand in the order of the
  // enumerators. Inserting a kind in between means inserting its row at the same place.
  return kinds[static_cast<int>(kind) - static_cast<int>(Kind::UInt8)];
}

// The text up to its first NUL: what the writers would have written of it.
PyObject *streamText(const std::string &text) {
  // A text of "ab", NUL, "cd" comes back as "ab"; one without a NUL is wrapped whole.
  const auto end = text.find('\0');
  return P_TavikWrapper::wrapString(end == std::string::npos ? text : text.substr(0, end));
}

// The native conversion of one list, tuple or bytes item, for the items that
// the typed decoder would take as they stand: an exact int in range for the
// integer kinds; an exact float or int for the floating kinds, within the
// float range for float, as P_TavikDecoderHelper::checkAsFloat takes it.
// Anything else answers false, and the whole sequence then goes through the
// decoder, which raises its error.
template <class C> bool streamNativeItem(PyObject *item, C &out) {
  if constexpr (std::is_floating_point_v<C>) {
    double v = 0;
    // Only exact types are taken. A subclass of float or int may define its own conversion, so it
    // is left to the decoder.
    if (PyFloat_CheckExact(item)) {
      v = PyFloat_AS_DOUBLE(item);
    } else if (PyLong_CheckExact(item)) {
      v = PyLong_AsDouble(item);
      // PyLong_AsDouble returns -1.0 for the int -1 as well as for a failure, and only the error
      // indicator tells them apart. An int such as 10**400 fails here; its error is cleared
      // because the decoder will raise its own.
      if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
      }
    } else {
      return false;
    }
    if constexpr (std::is_same_v<C, float>) {
      // A double that queryFloat does not accept as a float sends the whole sequence to the
      // decoder.
      const auto number = P_TavikDecoderHelper::queryFloat(v);
      if (!number) {
        return false;
      }
      out = *number;
    } else {
      out = v;
    }
    return true;
  } else {
    if (!PyLong_CheckExact(item)) {
      return false;
    }
    int overflow = 0;
    // Ints beyond long long set overflow without raising. So a uint64 item of 2**63 or more,
    // though valid for its kind, is not taken here and reaches the stream by way of the decoder.
    const long long v = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return false;
    }
    if (v < static_cast<long long>(std::numeric_limits<C>::min()) ||
        static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<C>::max())) {
      return false;
    }
    if (v < 0 && std::is_unsigned_v<C>) {
      return false;
    }
    out = static_cast<C>(v);
    return true;
  }
}

// Fills out with count converted items, or answers false at the first one it can't take, leaving
// out partly written. The caller must have checked that object is an exact list, tuple or bytes of
// exactly count items and that count is not zero, because items are read without a bounds check.
template <class C> bool streamNativeFill(PyObject *object, C *out, uint64_t count) {
  if (PyBytes_CheckExact(object)) {
    // The bytes are the uint8 elements already, so one copy does. For the other element types a
    // bytes object is left to the decoder.
    if constexpr (std::is_same_v<C, uint8_t>) {
      std::memcpy(out, PyBytes_AS_STRING(object), count);
      return true;
    }
    return false;
  }
  // The item pointer is fetched once and used for the whole loop. That holds because converting
  // exact ints and floats runs no Python code that could resize the list; a conversion that calls
  // back into Python would break it.
  PyObject **items = PyList_CheckExact(object) ? &PyList_GET_ITEM(object, 0) : &PyTuple_GET_ITEM(object, 0);
  for (uint64_t i = 0; i < count; ++i) {
    if (!streamNativeItem(items[i], out[i])) {
      return false;
    }
  }
  return true;
}

// The array of a list, tuple or bytes of exactly count native items, or null.
std::shared_ptr<Tavik::NumericArray> streamNativeArray(PyObject *object, Kind kind, uint64_t count) {
  // Exact types again: a list or tuple subclass may override its iteration, which reading the
  // items directly would bypass.
  const bool sequence = PyList_CheckExact(object) || PyTuple_CheckExact(object) || PyBytes_CheckExact(object);
  // A length that differs from count is no error at this point. Null sends the object on to the
  // decoder, as it does for an empty sequence, so the item access in streamNativeFill always has a
  // first item.
  if (!sequence || static_cast<uint64_t>(Py_SIZE(object)) != count || count == 0) {
    return nullptr;
  }
  const auto &k = streamArrayKind(kind);
  // The array is fresh and private to this call, so a fill that stops halfway harms nothing: the
  // array is dropped.
  auto array = Tavik::NumericArray::make(k.elementType(), count);
  const std::string &context = Tavik::NumericArray::Component;
  bool filled = false;
  switch (kind) {
  case Kind::UInt8: filled = streamNativeFill(object, array->getUInt8s(context), count); break;
  case Kind::UInt16: filled = streamNativeFill(object, array->getUInt16s(context), count); break;
  case Kind::UInt32: filled = streamNativeFill(object, array->getUInt32s(context), count); break;
  case Kind::UInt64: filled = streamNativeFill(object, array->getUInt64s(context), count); break;
  case Kind::Int8: filled = streamNativeFill(object, array->getInt8s(context), count); break;
  case Kind::Int16: filled = streamNativeFill(object, array->getInt16s(context), count); break;
  case Kind::Int32: filled = streamNativeFill(object, array->getInt32s(context), count); break;
  case Kind::Int64: filled = streamNativeFill(object, array->getInt64s(context), count); break;
  case Kind::Float: filled = streamNativeFill(object, array->getFloats(context), count); break;
  case Kind::Double: filled = streamNativeFill(object, array->getDoubles(context), count); break;
  // No element pointer exists for the other kinds, so filled stays false and the answer is null.
  default: break;
  }
  return filled ? array : nullptr;
}

// The value wrapper argument of write_blob_id, write_commit_id, write_uuid and write_blob.
bool streamWrapperArgument(PyObject *value, PyTypeObject *type, const char *name) {
  return P_TavikType_Argument(value, type, name, "value");
}

} // namespace

// In each case the lambda does the stream call alone and hands back a C++ value; the Python object
// is made outside it. Keep that split when adding a kind.
PyObject *read(Tavik::StreamReading &stream, Kind kind) {
  try {
    switch (kind) {
    case Kind::Bool: return P_TavikWrapper::wrapBool(P_TavikStreamWhole([&] { return stream.readBool(); }));
    case Kind::UInt8:
      return P_TavikWrapper::wrapUInt8(P_TavikStreamWhole([&] { return stream.readUInt8(); }));
    case Kind::UInt16:
      return P_TavikWrapper::wrapUInt16(P_TavikStreamWhole([&] { return stream.readUInt16(); }));
    case Kind::UInt32:
      return P_TavikWrapper::wrapUInt32(P_TavikStreamWhole([&] { return stream.readUInt32(); }));
    case Kind::UInt64:
      return P_TavikWrapper::wrapUInt64(P_TavikStreamWhole([&] { return stream.readUInt64(); }));
    case Kind::Int8: return P_TavikWrapper::wrapInt8(P_TavikStreamWhole([&] { return stream.readInt8(); }));
    case Kind::Int16:
      return P_TavikWrapper::wrapInt16(P_TavikStreamWhole([&] { return stream.readInt16(); }));
    case Kind::Int32:
      return P_TavikWrapper::wrapInt32(P_TavikStreamWhole([&] { return stream.readInt32(); }));
    case Kind::Int64:
      return P_TavikWrapper::wrapInt64(P_TavikStreamWhole([&] { return stream.readInt64(); }));
    case Kind::Float:
      return P_TavikWrapper::wrapFloat(P_TavikStreamWhole([&] { return stream.readFloat(); }));
    case Kind::Double:
      return P_TavikWrapper::wrapDouble(P_TavikStreamWhole([&] { return stream.readDouble(); }));
    case Kind::BlobId:
      return P_TavikWrapper::wrapBlobId(P_TavikStreamWhole([&] { return stream.readBlobId(); }));
    case Kind::CommitId:
      return P_TavikWrapper::wrapCommitId(P_TavikStreamWhole([&] { return stream.readCommitId(); }));
    case Kind::UUId: return P_TavikWrapper::wrapUUId(P_TavikStreamWhole([&] { return stream.readUUId(); }));
    // The string is cut at its first NUL by streamText before it reaches Python.
    case Kind::String: return streamText(P_TavikStreamWhole([&] { return stream.readString(); }));
    case Kind::Blob: {
      Tavik::Blob blob = P_TavikStreamWhole([&] { return stream.readBlob(); });
      return P_TavikWrapper::wrapBlob(blob);
    }
    }
    return nullptr;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Reads size elements into a new array and returns it as a vector value whose type records the
// element type and that same size. A size of zero passes the check below and is still given to
// NumericArray::read.
PyObject *readArray(const std::shared_ptr<Tavik::StreamReading> &stream, Kind kind, PyObject *args,
                    PyObject *kwargs) {
  static const char *kws[] = {"size", nullptr};
  unsigned long long size = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<Kwargs>(kws), P_TavikUInt64_Argument,
                                   &size)) {
    return nullptr;
  }
  try {
    const auto &k = streamArrayKind(kind);
    // A count that no array can hold is refused before the stream is touched.
    if (size > static_cast<unsigned long long>(std::numeric_limits<std::ptrdiff_t>::max()) / k.width) {
      // The limit is divided by the width because size * width could wrap around. For 8-byte
      // elements the largest size let through is 2**60 - 1. The exception is caught below like one
      // thrown by the stream.
      throw std::length_error("cannot create std::vector larger than max_size()");
    }
    auto elementType = k.elementType();
    auto array =
        P_TavikStreamWhole([&] { return Tavik::NumericArray::read(k.readName, elementType, size, stream); });
    // The same elementType object describes both the array and the vector type, so the two agree.
    return P_Tavik_ValueVec_New(
        Tavik::ValueVec::make(Tavik::TypeVec::make(elementType, size), std::move(array)));
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Writes one value of the given kind. The argument is converted or type-checked in full before the
// stream is used, so a value of the wrong type leaves the stream as it was.
PyObject *write(Tavik::StreamWriting &stream, Kind kind, PyObject *args, PyObject *kwargs) {
  static const char *kws[] = {"value", nullptr};
  PyObject *value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<Kwargs>(kws), &value)) {
    return nullptr;
  }
  try {
    switch (kind) {
    case Kind::Bool: {
      // The checkers throw on a value that doesn't fit, which skips the write and ends in the
      // catch below.
      const auto v = P_TavikWrapper::checkBool(value);
      P_TavikStreamWhole([&] { stream.writeBool(v); });
      break;
    }
    case Kind::UInt8: {
      const auto v = P_TavikWrapper::checkUInt8(value);
      P_TavikStreamWhole([&] { stream.writeUInt8(v); });
      break;
    }
    case Kind::UInt16: {
      const auto v = P_TavikWrapper::checkUInt16(value);
      P_TavikStreamWhole([&] { stream.writeUInt16(v); });
      break;
    }
    case Kind::UInt32: {
      const auto v = P_TavikWrapper::checkUInt32(value);
      P_TavikStreamWhole([&] { stream.writeUInt32(v); });
      break;
    }
    case Kind::UInt64: {
      const auto v = P_TavikWrapper::checkUInt64(value);
      P_TavikStreamWhole([&] { stream.writeUInt64(v); });
      break;
    }
    case Kind::Int8: {
      const auto v = P_TavikWrapper::checkInt8(value);
      P_TavikStreamWhole([&] { stream.writeInt8(v); });
      break;
    }
    case Kind::Int16: {
      const auto v = P_TavikWrapper::checkInt16(value);
      P_TavikStreamWhole([&] { stream.writeInt16(v); });
      break;
    }
    case Kind::Int32: {
      const auto v = P_TavikWrapper::checkInt32(value);
      P_TavikStreamWhole([&] { stream.writeInt32(v); });
      break;
    }
    case Kind::Int64: {
      const auto v = P_TavikWrapper::checkInt64(value);
      P_TavikStreamWhole([&] { stream.writeInt64(v); });
      break;
    }
    case Kind::Float: {
      const auto v = P_TavikWrapper::checkFloat(value);
      P_TavikStreamWhole([&] { stream.writeFloat(v); });
      break;
    }
    case Kind::Double: {
      const auto v = P_TavikWrapper::checkDouble(value);
      P_TavikStreamWhole([&] { stream.writeDouble(v); });
      break;
    }
    case Kind::BlobId:
      // A false answer returns null at once, which Python takes as a raised error, so the argument
      // check has to have set one. It also has to come before P_TavikShared_Get, which reads the
      // object as a wrapper of the given type.
      if (!streamWrapperArgument(value, P_Tavik_ValueBlobId_Type, "kqtavik.ValueBlobId")) {
        return nullptr;
      }
      {
        // held is a copy of the shared pointer, not a reference into the wrapper, so the value
        // stays alive through the write whatever becomes of the Python object.
        const auto held = P_TavikShared_Get<Tavik::ValueBlobId>(value);
        P_TavikStreamWhole([&] { stream.writeBlobId(held->value); });
      }
      break;
    case Kind::CommitId:
      if (!streamWrapperArgument(value, P_Tavik_ValueCommitId_Type, "kqtavik.ValueCommitId")) {
        return nullptr;
      }
      {
        const auto held = P_TavikShared_Get<Tavik::ValueCommitId>(value);
        P_TavikStreamWhole([&] { stream.writeCommitId(held->value); });
      }
      break;
    case Kind::UUId:
      if (!streamWrapperArgument(value, P_Tavik_ValueUUId_Type, "kqtavik.ValueUUId")) {
        return nullptr;
      }
      {
        const auto held = P_TavikShared_Get<Tavik::ValueUUId>(value);
        P_TavikStreamWhole([&] { stream.writeUUId(held->value); });
      }
      break;
    case Kind::String: {
      const auto v = P_TavikWrapper::checkString(value);
      P_TavikStreamWhole([&] { stream.writeString(v); });
      break;
    }
    case Kind::Blob:
      if (!streamWrapperArgument(value, P_Tavik_ValueBlob_Type, "kqtavik.ValueBlob")) {
        return nullptr;
      }
      {
        const auto held = P_TavikShared_Get<Tavik::ValueBlob>(value);
        P_TavikStreamWhole([&] { stream.writeBlob(held->value); });
      }
      break;
    }
    // Reached by the break of each successful case; the write methods give nothing back.
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

// Writes exactly size elements taken from value. The elements are gathered in a NumericArray first
// and the stream is used last, so an item that can't be converted leaves nothing half written.
PyObject *writeArray(const std::shared_ptr<Tavik::StreamWriting> &stream, Kind kind, PyObject *args,
                     PyObject *kwargs) {
  static const char *kws[] = {"value", "size", nullptr};
  PyObject *value = nullptr;
  int size = 0;
  // "i" reads a C int, so a size above its range raises OverflowError during parsing, before the
  // sign is tested.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "Oi", const_cast<Kwargs>(kws), &value, &size)) {
    return nullptr;
  }
  if (size < 0) {
    PyErr_SetString(PyExc_ValueError, "the size must be greater than 1");
    return nullptr;
  }
  try {
    const auto &k = streamArrayKind(kind);
    const auto count = static_cast<uint64_t>(size);
    auto array = streamNativeArray(value, kind, count);
    // Null means that the direct conversion didn't apply, not that the value is wrong. The decoder
    // then converts the original object from its start against a vector type of count elements.
    // For example, one int subclass in a list of a thousand ints takes the whole list this way.
    if (array == nullptr) {
      array = P_TavikWrapper::checkVec(value, Tavik::TypeVec::make(k.elementType(), count))->array();
    }
    // The array no longer depends on the Python value here, so the lambda works on C++ data alone.
    P_TavikStreamWhole([&] { array->write(k.writeName, stream); });
    Py_RETURN_NONE;
  } catch (...) {
    P_TavikError_Raise();
    return nullptr;
  }
}

} // namespace P_TavikStreamMethods
