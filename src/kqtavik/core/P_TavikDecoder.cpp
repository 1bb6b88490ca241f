#include "P_TavikDecoder.h"

#include "P_TavikDecoderDeduce.h"
#include "P_TavikDecoderErrors.h"
#include "P_TavikDecoderHelper.h"
#include "P_TavikError.h"
#include "P_TavikTypes.h"

#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecker.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueVectorStoring.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

const std::string P_TavikDecoder::Component = "P_Tavik.P_TavikDecoder";

namespace {

// The wrapper shortcut: a wrapper of the kind gives its own value when that
// value has exactly the expected type, and is refused (code 110) otherwise.
template <class V, class T>
std::shared_ptr<V> queryWrapped(P_TavikDecoderContext &context, PyObject *object,
                                int (*isWrapper)(PyObject *), const std::shared_ptr<T> &type) {
  if (!isWrapper(object)) {
    return nullptr;
  }
  const auto &value = P_TavikShared_Get<V>(object);
  Tavik::TypeChecker::check(P_TavikDecoder::Component, context.str(), type, value->type());
  return value;
}

uint64_t sequenceLength(P_TavikDecoderContext &context, PyObject *object) {
  if (!PySequence_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "seq type");
  }
  Py_ssize_t length = PySequence_Size(object);
  if (length < 0) {
    // The sequence's own __len__ raised: its exception is the answer.
    throw P_TavikPythonError{};
  }
  return static_cast<uint64_t>(length);
}

// A new reference to item i; an item access that raises ends the conversion
// with that exception.
PyObject *sequenceItem(PyObject *sequence, uint64_t index) {
  // Lists and tuples directly; the list may have shrunk while an element was
  // decoded, so the index is checked again.
  if (PyList_CheckExact(sequence) && index < static_cast<uint64_t>(PyList_GET_SIZE(sequence))) {
    return Py_NewRef(PyList_GET_ITEM(sequence, static_cast<Py_ssize_t>(index)));
  }
  if (PyTuple_CheckExact(sequence)) {
    return Py_NewRef(PyTuple_GET_ITEM(sequence, static_cast<Py_ssize_t>(index)));
  }
  PyObject *item = PySequence_GetItem(sequence, static_cast<Py_ssize_t>(index));
  if (item == nullptr) {
    throw P_TavikPythonError{};
  }
  return item;
}

// An exact Python int for an int64 element, or an exact float or int for a
// double element, converted without the general path: no Python code runs and
// no error can arise but an overflow, for which this answers false (no error
// pending) and the general path then reports it at its position. Every other
// item also answers false.
bool queryNativeNumber(PyObject *item, int64_t &number) {
  if (!PyLong_CheckExact(item)) {
    return false;
  }
  // Reports a value beyond 64 bits without raising; the general path then
  // raises the decoder's own error for it.
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
  if (overflow != 0) {
    return false;
  }
  if (value == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  number = value;
  return true;
}

bool queryNativeNumber(PyObject *item, double &number) {
  if (PyFloat_CheckExact(item)) {
    number = PyFloat_AS_DOUBLE(item);
    return true;
  }
  if (PyLong_CheckExact(item)) {
    const double value = PyLong_AsDouble(item);
    if (value == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    number = value;
    return true;
  }
  return false;
}

// A key or element of a plain kind (bool, an integer, float, double or
// string) made from an exact bool, int, float or str without the general
// path: no Python code runs, no path component is pushed and nothing is
// raised. A null answer, with no Python error pending, sends the object to
// the general path, which gives the same value or its refusal there.
using DecoderNativeScalar = std::shared_ptr<Tavik::Value> (*)(PyObject *object);

template <class V, class N> std::shared_ptr<Tavik::Value> decoderNativeSigned(PyObject *object) {
  if (!PyLong_CheckExact(object)) {
    return nullptr;
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
  if (overflow != 0 || value < std::numeric_limits<N>::min() || value > std::numeric_limits<N>::max()) {
    return nullptr;
  }
  if (value == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return nullptr;
  }
  return V::make(static_cast<N>(value));
}

template <class V, class N> std::shared_ptr<Tavik::Value> decoderNativeUnsigned(PyObject *object) {
  if (!PyLong_CheckExact(object)) {
    return nullptr;
  }
  const unsigned long long value = PyLong_AsUnsignedLongLong(object);
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return nullptr;
  }
  if (value > std::numeric_limits<N>::max()) {
    return nullptr;
  }
  return V::make(static_cast<N>(value));
}

template <class V, class N> std::shared_ptr<Tavik::Value> decoderNativeReal(PyObject *object) {
  double value;
  if (!queryNativeNumber(object, value)) {
    return nullptr;
  }
  if constexpr (std::is_same_v<N, float>) {
    const auto number = P_TavikDecoderHelper::queryFloat(value);
    return number ? V::make(*number) : nullptr;
  } else {
    return V::make(value);
  }
}

std::shared_ptr<Tavik::Value> decoderNativeBool(PyObject *object) {
  if (object == Py_True) {
    return Tavik::ValueBool::True();
  }
  return object == Py_False ? Tavik::ValueBool::False() : nullptr;
}

std::shared_ptr<Tavik::Value> decoderNativeString(PyObject *object) {
  if (!PyUnicode_CheckExact(object)) {
    return nullptr;
  }
  Py_ssize_t size = 0;
  const char *data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return nullptr;
  }
  // A NUL is refused at its position by the general path.
  if (std::memchr(data, 0, static_cast<size_t>(size)) != nullptr) {
    return nullptr;
  }
  return Tavik::ValueString::make(data, static_cast<size_t>(size));
}

// The native conversion of a kind, or null when the kind has none.
DecoderNativeScalar queryNativeScalar(Tavik::TypeCode code) {
  switch (code) {
  case Tavik::TypeCode::Bool: return decoderNativeBool;
  case Tavik::TypeCode::UInt8: return decoderNativeUnsigned<Tavik::ValueUInt8, uint8_t>;
  case Tavik::TypeCode::UInt16: return decoderNativeUnsigned<Tavik::ValueUInt16, uint16_t>;
  case Tavik::TypeCode::UInt32: return decoderNativeUnsigned<Tavik::ValueUInt32, uint32_t>;
  case Tavik::TypeCode::UInt64: return decoderNativeUnsigned<Tavik::ValueUInt64, uint64_t>;
  case Tavik::TypeCode::Int8: return decoderNativeSigned<Tavik::ValueInt8, int8_t>;
  case Tavik::TypeCode::Int16: return decoderNativeSigned<Tavik::ValueInt16, int16_t>;
  case Tavik::TypeCode::Int32: return decoderNativeSigned<Tavik::ValueInt32, int32_t>;
  case Tavik::TypeCode::Int64: return decoderNativeSigned<Tavik::ValueInt64, int64_t>;
  case Tavik::TypeCode::Float: return decoderNativeReal<Tavik::ValueFloat, float>;
  case Tavik::TypeCode::Double: return decoderNativeReal<Tavik::ValueDouble, double>;
  case Tavik::TypeCode::String: return decoderNativeString;
  default: return nullptr;
  }
}

// The numeric kind whose host-order bytes an item of the buffer format holds,
// itemSize bytes long: Void when there is none (several fields, a repeat
// count, another byte order, bool, half, char, pointers).
Tavik::TypeCode bufferNumberKind(const char *format, Py_ssize_t itemSize) {
  if (format == nullptr) {
    format = "B";
  }
  if (*format == '@' || *format == '=' || (*format == '<' && std::endian::native == std::endian::little) ||
      ((*format == '>' || *format == '!') && std::endian::native == std::endian::big)) {
    ++format;
  }
  if (format[0] == '\0' || format[1] != '\0') {
    return Tavik::TypeCode::Void;
  }
  using Tavik::TypeCode;
  static const TypeCode Signed[] = {TypeCode::Int8, TypeCode::Int16, TypeCode::Void, TypeCode::Int32,
                                    TypeCode::Void, TypeCode::Void,  TypeCode::Void, TypeCode::Int64};
  static const TypeCode Unsigned[] = {TypeCode::UInt8, TypeCode::UInt16, TypeCode::Void, TypeCode::UInt32,
                                      TypeCode::Void,  TypeCode::Void,   TypeCode::Void, TypeCode::UInt64};
  if (itemSize < 1 || itemSize > 8) {
    return TypeCode::Void;
  }
  switch (format[0]) {
  case 'b':
  case 'h':
  case 'i':
  case 'l':
  case 'q':
  case 'n': return Signed[itemSize - 1];
  case 'B':
  case 'H':
  case 'I':
  case 'L':
  case 'Q':
  case 'N': return Unsigned[itemSize - 1];
  case 'f': return itemSize == 4 ? TypeCode::Float : TypeCode::Void;
  case 'd': return itemSize == 8 ? TypeCode::Double : TypeCode::Void;
  default: return TypeCode::Void;
  }
}

// A buffer export of an object, released with this.
class DecoderBuffer {
public:
  // Asks object for a C-contiguous buffer with its format; none (no Python
  // error pending) when it has no such export.
  explicit DecoderBuffer(PyObject *object) {
    if (PyObject_GetBuffer(object, &_view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) == 0) {
      _held = true;
    } else {
      PyErr_Clear();
    }
  }
  ~DecoderBuffer() {
    if (_held) {
      PyBuffer_Release(&_view);
    }
  }
  DecoderBuffer(const DecoderBuffer &) = delete;
  DecoderBuffer &operator=(const DecoderBuffer &) = delete;

  // The numbers of the buffer when it holds a flat run of elementCode
  // numbers, each as the element's converter would take it from the equal
  // int or float; otherwise none, and the general path decides (and raises
  // its own errors).
  template <class N> std::optional<std::span<const N>> numbers(Tavik::TypeCode elementCode) const {
    if (!_held || _view.ndim != 1 || bufferNumberKind(_view.format, _view.itemsize) != elementCode ||
        _view.itemsize != static_cast<Py_ssize_t>(sizeof(N)) || _view.len % _view.itemsize != 0) {
      return std::nullopt;
    }
    std::span<const N> items(static_cast<const N *>(_view.buf),
                             static_cast<size_t>(_view.len / _view.itemsize));
    if constexpr (std::is_same_v<N, float>) {
      // The float converter refuses infinities.
      for (float item : items) {
        if (std::isinf(item)) {
          return std::nullopt;
        }
      }
    }
    return items;
  }

private:
  Py_buffer _view{};
  bool _held = false;
};

// The first element of a numeric array of the kind of N.
template <class N> N *numberData(Tavik::NumericArray &array) {
  static const std::string Context = "decodeVec";
  if constexpr (std::is_same_v<N, uint8_t>) {
    return array.getUInt8s(Context);
  } else if constexpr (std::is_same_v<N, uint16_t>) {
    return array.getUInt16s(Context);
  } else if constexpr (std::is_same_v<N, uint32_t>) {
    return array.getUInt32s(Context);
  } else if constexpr (std::is_same_v<N, uint64_t>) {
    return array.getUInt64s(Context);
  } else if constexpr (std::is_same_v<N, int8_t>) {
    return array.getInt8s(Context);
  } else if constexpr (std::is_same_v<N, int16_t>) {
    return array.getInt16s(Context);
  } else if constexpr (std::is_same_v<N, int32_t>) {
    return array.getInt32s(Context);
  } else if constexpr (std::is_same_v<N, int64_t>) {
    return array.getInt64s(Context);
  } else if constexpr (std::is_same_v<N, float>) {
    return array.getFloats(Context);
  } else {
    return array.getDoubles(Context);
  }
}

// f.template operator()<N>() for the C++ number N of a numeric element kind
// (codes 2 to 11); false for another kind.
template <class F> bool withNumberKind(Tavik::TypeCode code, F &&f) {
  using Tavik::TypeCode;
  switch (code) {
  case TypeCode::UInt8: return f.template operator()<uint8_t>();
  case TypeCode::UInt16: return f.template operator()<uint16_t>();
  case TypeCode::UInt32: return f.template operator()<uint32_t>();
  case TypeCode::UInt64: return f.template operator()<uint64_t>();
  case TypeCode::Int8: return f.template operator()<int8_t>();
  case TypeCode::Int16: return f.template operator()<int16_t>();
  case TypeCode::Int32: return f.template operator()<int32_t>();
  case TypeCode::Int64: return f.template operator()<int64_t>();
  case TypeCode::Float: return f.template operator()<float>();
  case TypeCode::Double: return f.template operator()<double>();
  default: return false;
  }
}

// The items of a list into a new vector of int64 or double (N) elements, in
// order: an item converted natively goes in without the general path (in
// bulk, a chunk at a time, when the vector is packed), any other item through
// decodeItem at its position. A native conversion runs no Python code, so the
// list cannot change under the borrowed reference; decodeItem may change it.
template <class N, class Append, class DecodeItem>
void appendNativeNumbers(PyObject *list, uint64_t length, Tavik::ValueVector &vector, Append &&append,
                         DecodeItem &&decodeItem) {
  using Number = std::conditional_t<std::is_same_v<N, double>, Tavik::ValueDouble, Tavik::ValueInt64>;
  const bool packed = vector.isPackSized();
  constexpr uint64_t chunk = 512;
  N numbers[chunk];
  uint64_t held = 0;
  auto flush = [&] {
    if (held > 0) {
      vector.appendNumbers(numbers, held);
      held = 0;
    }
  };
  for (uint64_t i = 0; i < length; ++i) {
    N number;
    if (i < static_cast<uint64_t>(PyList_GET_SIZE(list)) &&
        queryNativeNumber(PyList_GET_ITEM(list, static_cast<Py_ssize_t>(i)), number)) {
      if (!packed) {
        append(Number::make(number));
        continue;
      }
      numbers[held++] = number;
      if (held == chunk) {
        flush();
      }
      continue;
    }
    flush();
    decodeItem(i);
  }
  flush();
}

// The (key, value) pairs of a mapping as a new list, or null with no Python
// error pending when the object cannot list them (it has no items(), or they
// are no list of pairs). What the object's own items() raised otherwise is
// its answer, and passes on.
PyObject *queryItems(PyObject *object) {
  PyObject *items = PyDict_CheckExact(object) ? PyDict_Items(object) : PyMapping_Items(object);
  if (items == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError) && !PyErr_ExceptionMatches(PyExc_TypeError)) {
      throw P_TavikPythonError{};
    }
    PyErr_Clear();
  }
  return items;
}

// The entries of an exact dict, each key and value held by a reference of
// its own: a snapshot, like the items list, without a tuple per entry.
class DecoderDictSnapshot {
public:
  using Entry = std::pair<PyObject *, PyObject *>;
  explicit DecoderDictSnapshot(PyObject *dict) : DecoderDictSnapshot(dict, 0, 0) {}
  // The entries from the dict position given on, of which skipped were
  // passed already.
  DecoderDictSnapshot(PyObject *dict, Py_ssize_t position, size_t skipped) {
    // Taking the references runs no Python code: the dict stays as it is.
    const auto size = static_cast<size_t>(PyDict_GET_SIZE(dict)) - skipped;
    if (size > InPlace) {
      _grown = std::make_unique_for_overwrite<Entry[]>(size);
      _entries = _grown.get();
    }
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    while (_size < size && PyDict_Next(dict, &position, &key, &value)) {
      _entries[_size++] = {Py_NewRef(key), Py_NewRef(value)};
    }
  }
  ~DecoderDictSnapshot() {
    for (size_t i = 0; i < _size; ++i) {
      Py_DECREF(_entries[i].first);
      Py_DECREF(_entries[i].second);
    }
  }
  DecoderDictSnapshot(const DecoderDictSnapshot &) = delete;
  DecoderDictSnapshot &operator=(const DecoderDictSnapshot &) = delete;

  std::span<const Entry> entries() const { return {_entries, _size}; }

private:
  // The entries of a small dict (a structure's fields) in place.
  static constexpr size_t InPlace = 8;
  Entry _inPlace[InPlace];
  Entry *_entries = _inPlace;
  size_t _size = 0;
  std::unique_ptr<Entry[]> _grown;
};

void checkPair(P_TavikDecoderContext &context, PyObject *item) {
  if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(item), "tuple");
  }
}

} // namespace

std::shared_ptr<Tavik::Value> P_TavikDecoder::decode(P_TavikDecoderContext &context, PyObject *object,
                                                     const std::shared_ptr<Tavik::Type> &type) {
  switch (type->typeCode) {
  case Tavik::TypeCode::Void: return P_TavikDecoderHelper::decodeVoid();
  case Tavik::TypeCode::Bool: return P_TavikDecoderHelper::decodeBool(context, object);
  case Tavik::TypeCode::UInt8: return P_TavikDecoderHelper::decodeUInt8(context, object);
  case Tavik::TypeCode::UInt16: return P_TavikDecoderHelper::decodeUInt16(context, object);
  case Tavik::TypeCode::UInt32: return P_TavikDecoderHelper::decodeUInt32(context, object);
  case Tavik::TypeCode::UInt64: return P_TavikDecoderHelper::decodeUInt64(context, object);
  case Tavik::TypeCode::Int8: return P_TavikDecoderHelper::decodeInt8(context, object);
  case Tavik::TypeCode::Int16: return P_TavikDecoderHelper::decodeInt16(context, object);
  case Tavik::TypeCode::Int32: return P_TavikDecoderHelper::decodeInt32(context, object);
  case Tavik::TypeCode::Int64: return P_TavikDecoderHelper::decodeInt64(context, object);
  case Tavik::TypeCode::Float: return P_TavikDecoderHelper::decodeFloat(context, object);
  case Tavik::TypeCode::Double: return P_TavikDecoderHelper::decodeDouble(context, object);
  case Tavik::TypeCode::BlobId: return P_TavikDecoderHelper::decodeBlobId(context, object);
  case Tavik::TypeCode::CommitId: return P_TavikDecoderHelper::decodeCommitId(context, object);
  case Tavik::TypeCode::UUId: return P_TavikDecoderHelper::decodeUUID(context, object);
  case Tavik::TypeCode::String: return P_TavikDecoderHelper::decodeString(context, object);
  case Tavik::TypeCode::Blob: return P_TavikDecoderHelper::decodeBlob(context, object);
  default: break;
  }
  // Only composite kinds descend: they count against the recursion limit.
  P_TavikRecursionGuard guard(" while decoding a Python object");
  P_TavikDecoderLevel level(context);
  return P_TavikDecoderRemembering(context, object, type,
                                   [&] { return decodeComposite(context, object, type); });
}

std::shared_ptr<Tavik::Value> P_TavikDecoder::decodeComposite(P_TavikDecoderContext &context,
                                                              PyObject *object,
                                                              const std::shared_ptr<Tavik::Type> &type) {
  switch (type->typeCode) {
  case Tavik::TypeCode::Vec: return decodeVec(context, object, Tavik::TypeVec::cast(type));
  case Tavik::TypeCode::Mat: return decodeMat(context, object, Tavik::TypeMat::cast(type));
  case Tavik::TypeCode::Tuple: return decodeTuple(context, object, Tavik::TypeTuple::cast(type));
  case Tavik::TypeCode::Optional: return decodeOptional(context, object, Tavik::TypeOptional::cast(type));
  case Tavik::TypeCode::Vector:
    return decodeVector(context, object, Tavik::TypeVector::cast(type), false,
                        Tavik::StreamBinaryCodec::Instance());
  case Tavik::TypeCode::Set: return decodeSet(context, object, Tavik::TypeSet::cast(type));
  case Tavik::TypeCode::Map: return decodeMap(context, object, Tavik::TypeMap::cast(type));
  case Tavik::TypeCode::XArray: return decodeXArray(context, object, Tavik::TypeXArray::cast(type));
  case Tavik::TypeCode::Any: return decodeAny(context, object);
  case Tavik::TypeCode::Variant: return decodeVariant(context, object, Tavik::TypeVariant::cast(type));
  case Tavik::TypeCode::Enumeration:
    return decodeEnumeration(context, object, Tavik::TypeEnumeration::cast(type));
  case Tavik::TypeCode::Structure: return decodeStructure(context, object, Tavik::TypeStructure::cast(type));
  case Tavik::TypeCode::Key: return decodeKey(context, object, Tavik::TypeKey::cast(type));
  case Tavik::TypeCode::Concept:
  case Tavik::TypeCode::Club:
  case Tavik::TypeCode::AnyConcept:
    throw Tavik::TypeErrors::expectedAbstractionKey(Component, context.str(), type);
  default: break;
  }
  throw Tavik::PanicErrors::unhandledType(Component, context.str(), type);
}

std::shared_ptr<Tavik::ValueVec> P_TavikDecoder::decodeVec(P_TavikDecoderContext &context, PyObject *object,
                                                           const std::shared_ptr<Tavik::TypeVec> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueVec>(context, object, P_Tavik_ValueVec_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "vec");
  if (PyObject_CheckBuffer(object)) {
    // A buffer of the element's numbers and the type's count: one copy.
    DecoderBuffer buffer(object);
    std::shared_ptr<Tavik::ValueVec> vec;
    withNumberKind(type->elementType->typeCode, [&]<class N>() {
      const auto numbers = buffer.numbers<N>(type->elementType->typeCode);
      if (!numbers || numbers->size() != type->size) {
        return false;
      }
      auto array = Tavik::NumericArray::make(type->elementType, type->size);
      if (!numbers->empty()) {
        std::memcpy(numberData<N>(*array), numbers->data(), numbers->size_bytes());
      }
      vec = Tavik::ValueVec::make(type, std::move(array));
      return true;
    });
    if (vec) {
      return vec;
    }
  }
  uint64_t length = sequenceLength(context, object);
  if (length != type->size) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, length, type->size);
  }
  auto vec = Tavik::ValueVec::make(type);
  for (uint64_t i = 0; i < length; ++i) {
    P_TavikSRef item(sequenceItem(object, i));
    P_TavikDecoderScope scope(context, i);
    vec->set(i, decode(context, item.get(), type->elementType));
  }
  return vec;
}

std::shared_ptr<Tavik::ValueMat> P_TavikDecoder::decodeMat(P_TavikDecoderContext &context, PyObject *object,
                                                           const std::shared_ptr<Tavik::TypeMat> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueMat>(context, object, P_Tavik_ValueMat_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "mat");
  uint64_t columns = sequenceLength(context, object);
  if (columns != type->columns) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, columns, type->columns);
  }
  auto mat = Tavik::ValueMat::make(type);
  for (uint64_t i = 0; i < columns; ++i) {
    P_TavikSRef column(sequenceItem(object, i));
    // A column that is no sequence at all counts as one of no rows.
    uint64_t rows = PySequence_Check(column.get()) ? sequenceLength(context, column.get()) : 0;
    if (rows != type->rows) {
      throw P_TavikDecoderErrors::unexpectedSequenceLength(context, rows, type->rows);
    }
    for (uint64_t j = 0; j < rows; ++j) {
      P_TavikSRef item(sequenceItem(column.get(), j));
      P_TavikDecoderScope scope(context, i, j);
      mat->set(i, j, decode(context, item.get(), type->elementType));
    }
  }
  return mat;
}

std::shared_ptr<Tavik::ValueTuple>
P_TavikDecoder::decodeTuple(P_TavikDecoderContext &context, PyObject *object,
                            const std::shared_ptr<Tavik::TypeTuple> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueTuple>(context, object, P_Tavik_ValueTuple_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "tuple");
  uint64_t length = sequenceLength(context, object);
  if (length != type->types.size()) {
    throw P_TavikDecoderErrors::unexpectedSequenceLength(context, length, type->types.size());
  }
  std::vector<std::shared_ptr<Tavik::Value>> members;
  members.reserve(length);
  for (uint64_t i = 0; i < length; ++i) {
    P_TavikSRef item(sequenceItem(object, i));
    P_TavikDecoderScope scope(context, i);
    members.push_back(decode(context, item.get(), type->types[i]));
  }
  return Tavik::ValueTuple::make(type, std::move(members));
}

std::shared_ptr<Tavik::ValueOptional>
P_TavikDecoder::decodeOptional(P_TavikDecoderContext &context, PyObject *object,
                               const std::shared_ptr<Tavik::TypeOptional> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueOptional>(context, object, P_Tavik_ValueOptional_Check, type)) {
    return wrapped;
  }
  if (object == Py_None) {
    return Tavik::ValueOptional::make(type);
  }
  P_TavikDecoderComponent component(context, "optional");
  return Tavik::ValueOptional::make(type, decode(context, object, type->elementType));
}

std::shared_ptr<Tavik::ValueVector>
P_TavikDecoder::decodeVector(P_TavikDecoderContext &context, PyObject *object,
                             const std::shared_ptr<Tavik::TypeVector> &type, bool packSized,
                             const std::shared_ptr<Tavik::StreamCodecInstancing> &codec) {
  if (auto wrapped = queryWrapped<Tavik::ValueVector>(context, object, P_Tavik_ValueVector_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "vector");
  if (PyObject_CheckBuffer(object)) {
    // A buffer of the element's numbers gives the vector the list of the same
    // numbers would, packed or plain as asked, taking the bytes in one copy: a
    // packed store lays them out at once, a plain one keeps them until its
    // elements are asked for.
    DecoderBuffer buffer(object);
    std::shared_ptr<Tavik::ValueVector> vector;
    withNumberKind(type->elementType->typeCode, [&]<class N>() {
      const auto numbers = buffer.numbers<N>(type->elementType->typeCode);
      if (!numbers) {
        return false;
      }
      vector = Tavik::ValueVector::make(type, packSized, codec);
      if (numbers->empty()) {
        return true;
      }
      if (vector->isPackSized()) {
        vector->appendNumbers(numbers->data(), numbers->size());
      } else if (auto *generic = dynamic_cast<Tavik::ValueVectorStoreGeneric *>(vector->store().get())) {
        generic->adoptNumbers(type->elementType->typeCode, numbers->data(), numbers->size(), sizeof(N));
      } else {
        vector->appendNumbers(numbers->data(), numbers->size());
      }
      return true;
    });
    if (vector) {
      return vector;
    }
  }
  uint64_t length = sequenceLength(context, object);
  auto vector = Tavik::ValueVector::make(type, packSized, codec);
  vector->reserve(length);
  // decode gives a value of exactly the element type, and a new vector is in
  // no value yet: the store takes it without the vector's own checks. A
  // generic store, taken once, takes each element over without touching its
  // count.
  const auto &store = vector->store();
  auto *generic = typeid(*store) == typeid(Tavik::ValueVectorStoreGeneric)
                      ? static_cast<Tavik::ValueVectorStoreGeneric *>(store.get())
                      : nullptr;
  auto append = [&](std::shared_ptr<Tavik::Value> &&element) {
    if (generic) {
      generic->append(std::move(element));
    } else {
      store->append(element);
    }
  };
  auto decodeItem = [&](uint64_t i) {
    P_TavikSRef item(sequenceItem(object, i));
    P_TavikDecoderScope scope(context, i);
    append(decode(context, item.get(), type->elementType));
  };
  const Tavik::TypeCode elementCode = type->elementType->typeCode;
  if (elementCode == Tavik::TypeCode::Int64 && PyList_CheckExact(object)) {
    appendNativeNumbers<int64_t>(object, length, *vector, append, decodeItem);
  } else if (elementCode == Tavik::TypeCode::Double && PyList_CheckExact(object)) {
    appendNativeNumbers<double>(object, length, *vector, append, decodeItem);
  } else {
    for (uint64_t i = 0; i < length; ++i) {
      decodeItem(i);
    }
  }
  return vector;
}

std::shared_ptr<Tavik::ValueSet> P_TavikDecoder::decodeSet(P_TavikDecoderContext &context, PyObject *object,
                                                           const std::shared_ptr<Tavik::TypeSet> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueSet>(context, object, P_Tavik_ValueSet_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "set");
  auto set = Tavik::ValueSet::make(type);
  P_TavikSRef list(context.takeItems(object));
  if (!list) {
    if (P_TavikDecoderIsIterable(object)) {
      throw P_TavikDecoderIterationError{};
    }
    PyErr_Clear();
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "seq type");
  }
  // The list is ours alone: its items stay alive while they are decoded.
  Py_ssize_t length = PyList_GET_SIZE(list.get());
  for (Py_ssize_t i = 0; i < length; ++i) {
    P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
    set->add(decode(context, PyList_GET_ITEM(list.get(), i), type->elementType));
  }
  return set;
}

std::shared_ptr<Tavik::ValueMap> P_TavikDecoder::decodeMap(P_TavikDecoderContext &context, PyObject *object,
                                                           const std::shared_ptr<Tavik::TypeMap> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueMap>(context, object, P_Tavik_ValueMap_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "map");
  auto map = Tavik::ValueMap::make(type);
  if (!PyDict_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "dict");
  }
  auto entry = [&](uint64_t i, PyObject *keyObject, PyObject *valueObject) {
    P_TavikDecoderScope scope(context, i);
    std::shared_ptr<Tavik::Value> key;
    {
      P_TavikDecoderComponent side(context, "key");
      key = decode(context, keyObject, type->keyType);
    }
    P_TavikDecoderComponent side(context, "value");
    map->set(key, decode(context, valueObject, type->elementType));
  };
  if (PyDict_CheckExact(object)) {
    // Entries of plain kinds that convert natively go in as the dict is read:
    // no Python code runs meanwhile, so the dict stays as it is. From the
    // first entry that needs the general path on, a snapshot of the rest is
    // decoded, as the whole dict would be.
    Py_ssize_t position = 0;
    uint64_t i = 0;
    const DecoderNativeScalar nativeKey = queryNativeScalar(type->keyType->typeCode);
    const DecoderNativeScalar nativeValue = queryNativeScalar(type->elementType->typeCode);
    if (nativeKey != nullptr && nativeValue != nullptr) {
      PyObject *keyObject = nullptr;
      PyObject *valueObject = nullptr;
      for (Py_ssize_t next = 0; PyDict_Next(object, &next, &keyObject, &valueObject); position = next, ++i) {
        auto key = nativeKey(keyObject);
        auto value = key ? nativeValue(valueObject) : nullptr;
        if (!value) {
          break;
        }
        // New values of the map's own kinds: nothing to check or copy.
        map->setReadAscending(std::move(key), std::move(value));
      }
    }
    DecoderDictSnapshot snapshot(object, position, i);
    for (const auto &[key, value] : snapshot.entries()) {
      entry(i++, key, value);
    }
    return map;
  }
  P_TavikSRef items(queryItems(object));
  if (!items || !PyList_Check(items.get())) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "dict");
  }
  Py_ssize_t length = PyList_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyObject *item = PyList_GET_ITEM(items.get(), i);
    {
      P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
      checkPair(context, item);
    }
    entry(static_cast<uint64_t>(i), PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1));
  }
  return map;
}

std::shared_ptr<Tavik::ValueXArray>
P_TavikDecoder::decodeXArray(P_TavikDecoderContext &context, PyObject *object,
                             const std::shared_ptr<Tavik::TypeXArray> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueXArray>(context, object, P_Tavik_ValueXArray_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "xarray");
  uint64_t length = sequenceLength(context, object);
  auto xarray = Tavik::ValueXArray::make(type);
  for (uint64_t i = 0; i < length; ++i) {
    P_TavikSRef item(sequenceItem(object, i));
    P_TavikDecoderScope scope(context, i);
    xarray->append(decode(context, item.get(), type->elementType));
  }
  return xarray;
}

std::shared_ptr<Tavik::ValueAny> P_TavikDecoder::decodeAny(P_TavikDecoderContext &context, PyObject *object) {
  if (P_Tavik_ValueAny_Check(object)) {
    return P_TavikShared_Get<Tavik::ValueAny>(object);
  }
  return Tavik::ValueAny::make(P_TavikDecoderDeduce::decode(context, object));
}

std::shared_ptr<Tavik::ValueVariant>
P_TavikDecoder::decodeVariant(P_TavikDecoderContext &context, PyObject *object,
                              const std::shared_ptr<Tavik::TypeVariant> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueVariant>(context, object, P_Tavik_ValueVariant_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, "variant");
  return P_TavikDecoderTryMembers(context, object, type, type->decoderTypes(),
                                  [&](PyObject *candidate, const std::shared_ptr<Tavik::Type> &member) {
                                    return decode(context, candidate, member);
                                  });
}

std::shared_ptr<Tavik::ValueEnumeration>
P_TavikDecoder::decodeEnumeration(P_TavikDecoderContext &context, PyObject *object,
                                  const std::shared_ptr<Tavik::TypeEnumeration> &type) {
  if (auto wrapped =
          queryWrapped<Tavik::ValueEnumeration>(context, object, P_Tavik_ValueEnumeration_Check, type)) {
    return wrapped;
  }
  const std::string representation = type->representation();
  P_TavikDecoderComponent component(context, "enum('" + representation + "')");
  if (PyUnicode_Check(object)) {
    auto parts = Tavik::StringHelper::split(P_TavikDecoderHelper::checkText(context, object), '.');
    if (parts.empty()) {
      throw P_TavikDecoderErrors::emptyEnumerationCase(context);
    }
    std::string name = parts[0];
    if (parts.size() > 1) {
      // ".red" is the case's own text: a case of the expected enumeration.
      if (!parts[0].empty() && parts[0] != representation) {
        throw P_TavikDecoderErrors::unexpectedEnumeration(context, parts[0], representation);
      }
      name = parts[1];
    }
    return Tavik::ValueEnumeration::make(type, type->check(context.str(), name));
  }
  if (PyLong_Check(object)) {
    // An index outside 0 to 255 is refused naming the int given, as no
    // conversion may wrap it into range.
    int overflow = 0;
    const long long index = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow != 0 || index < 0 || index > 255) {
      PyErr_Clear();
      P_TavikSRef text(PyObject_Str(object));
      const char *utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
      if (utf8 == nullptr) {
        throw P_TavikPythonError{};
      }
      throw P_TavikDecoderErrors::enumerationIndexOutOfRange(context, utf8);
    }
    return Tavik::ValueEnumeration::make(type, static_cast<uint8_t>(index));
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "str | int");
}

namespace {

// "struct('<representation>')", built only when a path is read.
std::string decoderStructureComponent(const void *type) {
  return "struct('" + static_cast<const Tavik::TypeStructure *>(type)->representation() + "')";
}

} // namespace

std::shared_ptr<Tavik::ValueStructure>
P_TavikDecoder::decodeStructure(P_TavikDecoderContext &context, PyObject *object,
                                const std::shared_ptr<Tavik::TypeStructure> &type) {
  if (auto wrapped =
          queryWrapped<Tavik::ValueStructure>(context, object, P_Tavik_ValueStructure_Check, type)) {
    return wrapped;
  }
  P_TavikDecoderComponent component(context, decoderStructureComponent, type.get());
  if (!PyMapping_Check(object)) {
    throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "mapping");
  }
  // The fields given, by index; a later entry of one name replaces an
  // earlier one, and the fields not given take their defaults at the end.
  const auto &fields = type->fields();
  std::vector<std::shared_ptr<Tavik::Value>> values(fields.size());
  auto decodeEntry = [&](Py_ssize_t i, PyObject *key, PyObject *value) {
    std::string name;
    {
      P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
      if (!PyUnicode_Check(key)) {
        throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(key), "str");
      }
      name = P_TavikDecoderHelper::checkText(context, key);
    }
    const Tavik::TypeStructureField *field = type->find(name);
    if (field == nullptr) {
      throw P_TavikDecoderErrors::unexpectedStructureFieldName(context, type->representation(), name);
    }
    // The field's name is held by the type, which outlives the conversion.
    P_TavikDecoderComponent fieldComponent(context, field->name().c_str());
    values[field->index()] = decode(context, value, field->type());
  };
  if (PyDict_CheckExact(object)) {
    // A snapshot of the entries, as the items list would be, without a tuple
    // per entry.
    DecoderDictSnapshot snapshot(object);
    Py_ssize_t i = 0;
    for (const auto &[key, value] : snapshot.entries()) {
      decodeEntry(i++, key, value);
    }
  } else {
    P_TavikSRef items(queryItems(object));
    if (!items || !PyList_Check(items.get())) {
      throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "mapping");
    }
    Py_ssize_t length = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < length; ++i) {
      PyObject *item = PyList_GET_ITEM(items.get(), i);
      {
        P_TavikDecoderScope scope(context, static_cast<uint64_t>(i));
        checkPair(context, item);
      }
      decodeEntry(i, PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1));
    }
  }
  // The fields left out take their defaults, which the conversion's budget
  // takes before any is made; a stored default is copied, so that no two
  // structures share it, when the structure is first read.
  context.defaults().takeMissing(*type, values, Tavik::ValueStructure::Component, "make");
  return Tavik::ValueStructure::makeGiven(type, std::move(values));
}

std::shared_ptr<Tavik::ValueKey> P_TavikDecoder::decodeKey(P_TavikDecoderContext &context, PyObject *object,
                                                           const std::shared_ptr<Tavik::TypeKey> &type) {
  if (auto wrapped = queryWrapped<Tavik::ValueKey>(context, object, P_Tavik_ValueKey_Check, type)) {
    return wrapped;
  }
  throw P_TavikDecoderErrors::unexpectedType(context, P_TavikTypeName(object), "Key");
}
