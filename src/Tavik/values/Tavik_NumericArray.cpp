/*
 * Keeps the numbers of one array in a std::vector whose element type is chosen once, when make
 * switches on the type code. at, set, the comparisons, hash and the stream calls reach that vector
 * through std::visit, which recovers the C++ element type, and Kind maps this type to its value
 * class, type code, token and stream call. at and set box and unbox single elements, while the
 * getters, write and read work on the raw storage. equal and compare insist on the same kind
 * first, so both sides hold the same alternative.
 */
#include "Tavik_NumericArray.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamElements.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_Type.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueScalar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <variant>
#include <vector>

namespace Tavik {

const std::string NumericArray::Component = "Tavik.NumericArray";

// The code and the active alternative of storage must name the same kind. make sets both together
// and copy duplicates both; the getters and comparisons look only at the code before they ask for
// a vector of the matching type.
struct NumericArray_ {
  std::shared_ptr<Type> elementType;
  TypeCode elementTypeCode;
  // The element types are all distinct, which std::get by type in elements() needs.
  std::variant<std::vector<uint8_t>, std::vector<uint16_t>, std::vector<uint32_t>, std::vector<uint64_t>,
               std::vector<int8_t>, std::vector<int16_t>, std::vector<int32_t>, std::vector<int64_t>,
               std::vector<float>, std::vector<double>>
      storage;
};

namespace {

// The value class, type code and stream calls of each element kind.
template <class T> struct Kind;
// Code is used twice, so TypeCode and StreamToken must spell a kind alike. Suffix is pasted into
// the name of the stream call: UInt8 becomes writeUInt8s.
#define TAVIK_NUMERIC_KIND(T, ValueClass, Code, Suffix)                                                      \
  template <> struct Kind<T> {                                                                               \
    using Class = ValueClass;                                                                                \
    static constexpr TypeCode code = TypeCode::Code;                                                         \
    static constexpr StreamToken token = StreamToken::Code;                                                  \
    static void write(StreamWriting &s, const T *v, uint64_t n) { s.write##Suffix##s(v, n); }                \
  };
TAVIK_NUMERIC_KIND(uint8_t, ValueUInt8, UInt8, UInt8)
TAVIK_NUMERIC_KIND(uint16_t, ValueUInt16, UInt16, UInt16)
TAVIK_NUMERIC_KIND(uint32_t, ValueUInt32, UInt32, UInt32)
TAVIK_NUMERIC_KIND(uint64_t, ValueUInt64, UInt64, UInt64)
TAVIK_NUMERIC_KIND(int8_t, ValueInt8, Int8, Int8)
TAVIK_NUMERIC_KIND(int16_t, ValueInt16, Int16, Int16)
TAVIK_NUMERIC_KIND(int32_t, ValueInt32, Int32, Int32)
TAVIK_NUMERIC_KIND(int64_t, ValueInt64, Int64, Int64)
TAVIK_NUMERIC_KIND(float, ValueFloat, Float, Float)
TAVIK_NUMERIC_KIND(double, ValueDouble, Double, Double)
#undef TAVIK_NUMERIC_KIND

template <class T> const std::vector<T> &elements(const NumericArray_ &s) {
  // Raises std::bad_variant_access when T is not the stored kind, so callers compare the type
  // codes first or take T from a visit of an array of the same kind.
  return std::get<std::vector<T>>(s.storage);
}

} // namespace

// The constructor has to be public for std::make_shared, but Token is private, so only members
// such as make and copy can call it.
NumericArray::NumericArray(Token, std::shared_ptr<Type> elementType, std::unique_ptr<NumericArray_> storage)
    : _elementType(std::move(elementType)), _storage(std::move(storage)) {}

// Defined here because the header only declares NumericArray_, and std::unique_ptr needs the
// complete type to delete it.
NumericArray::~NumericArray() = default;

// The switch fixes the kind for the life of the array. A vector built from a count alone has
// zeroed elements, so a Float type with count 3 gives three 0.0f. elementType must not be null,
// since its code is read at once.
std::shared_ptr<NumericArray> NumericArray::make(const std::shared_ptr<Type> &elementType, uint64_t count) {
  auto storage = std::make_unique<NumericArray_>();
  switch (elementType->typeCode) {
  case TypeCode::UInt8: storage->storage = std::vector<uint8_t>(count); break;
  case TypeCode::UInt16: storage->storage = std::vector<uint16_t>(count); break;
  case TypeCode::UInt32: storage->storage = std::vector<uint32_t>(count); break;
  case TypeCode::UInt64: storage->storage = std::vector<uint64_t>(count); break;
  case TypeCode::Int8: storage->storage = std::vector<int8_t>(count); break;
  case TypeCode::Int16: storage->storage = std::vector<int16_t>(count); break;
  case TypeCode::Int32: storage->storage = std::vector<int32_t>(count); break;
  case TypeCode::Int64: storage->storage = std::vector<int64_t>(count); break;
  case TypeCode::Float: storage->storage = std::vector<float>(count); break;
  case TypeCode::Double: storage->storage = std::vector<double>(count); break;
  default: throw PanicErrors::unhandledType(Component, "make", elementType);
  }
  storage->elementType = elementType;
  storage->elementTypeCode = elementType->typeCode;
  return std::make_shared<NumericArray>(Token(), elementType, std::move(storage));
}

const std::shared_ptr<Type> &NumericArray::elementType() const { return _elementType; }

TypeCode NumericArray::elementTypeCode() const { return _storage->elementTypeCode; }

uint64_t NumericArray::size(const std::string &) const {
  return std::visit([](const auto &v) -> uint64_t { return v.size(); }, _storage->storage);
}

bool NumericArray::isAValidIndex(const std::string &context, uint64_t index) const {
  return _isAValidIndex(index, size(context));
}

void NumericArray::_checkIndex(const std::string &context, uint64_t index) const {
  if (!_isAValidIndex(index, size(context)))
    throw ContainerErrors::indexOutOfRange(Component, context, index);
}

// Boxes a copy of the element, so a later set does not show in a value handed out earlier.
std::shared_ptr<Value> NumericArray::at(const std::string &context, uint64_t index) const {
  _checkIndex(context, index);
  return std::visit(
      [index](const auto &v) -> std::shared_ptr<Value> {
        using T = typename std::decay_t<decltype(v)>::value_type;
        return Kind<T>::Class::make(v[index]);
      },
      _storage->storage);
}

// All checks come before the write, so a call that raises leaves the array as it was.
void NumericArray::set(const std::string &context, uint64_t index,
                       const std::shared_ptr<Value const> &value) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  value->checkType(Component, context, _elementType.get());
  _checkIndex(context, index);
  std::visit(
      [&](auto &v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        // The unchecked cast relies on checkType above having refused a value of another kind.
        v[index] = static_cast<const typename Kind<T>::Class &>(*value).value;
      },
      _storage->storage);
}

// Arrays of different kinds raise instead of answering false, while different sizes of one kind
// are simply unequal. The test for the same object comes first, so a float array holding NaN
// equals itself but not its own copy.
bool NumericArray::equal(const std::string &context, const std::shared_ptr<NumericArray const> &other) const {
  if (other.get() == this)
    return true;
  if (other->elementTypeCode() != elementTypeCode())
    throw TypeErrors::unexpectedTypeCode(Component, context, elementTypeCode(), other->elementTypeCode());
  return std::visit(
      [&](const auto &v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        const auto &w = elements<T>(*other->_storage);
        if (v.size() != w.size())
          return false;
        if constexpr (std::is_floating_point_v<T>) {
          // Floats are compared by value, not by bytes: 0.0 and -0.0 differ in their bytes but
          // count as equal, and NaN is unequal even to the same bytes.
          for (size_t i = 0; i < v.size(); ++i)
            if (!(v[i] == w[i]))
              return false;
          return true;
        } else {
          // Integers are equal exactly when their bytes are. The test for empty comes first
          // because data() of an empty vector may be null, which memcmp must not be given.
          return v.empty() || std::memcmp(v.data(), w.data(), v.size() * sizeof(T)) == 0;
        }
      },
      _storage->storage);
}

int NumericArray::compare(const std::string &context,
                          const std::shared_ptr<NumericArray const> &other) const {
  if (other.get() == this)
    return 1;
  if (other->elementTypeCode() != elementTypeCode())
    throw TypeErrors::unexpectedTypeCode(Component, context, elementTypeCode(), other->elementTypeCode());
  return std::visit(
      [&](const auto &v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        const auto &w = elements<T>(*other->_storage);
        // Size decides before content, so {9} is less than {1, 2}. The loop below can then index
        // both vectors with one bound.
        if (v.size() != w.size())
          return v.size() < w.size() ? 0 : 2;
        for (size_t i = 0; i < v.size(); ++i) {
          // 1 means equal here as in compare itself, so the first element with another answer
          // settles the order.
          int c = ValueHelper::orderNumbers(v[i], w[i]);
          if (c != 1)
            return c;
        }
        return 1;
      },
      _storage->storage);
}

uint64_t NumericArray::hash() const {
  return std::visit(
      [](const auto &v) {
        // Position matters, as each step mixes in the seed so far. An empty array hashes to 0; a
        // single element with number hash h gives h + 0x9e3779b97f4a7c15, because the shifts of a
        // zero seed add nothing.
        uint64_t seed = 0;
        for (auto e : v)
          seed = Value::combineHash(seed, ValueHelper::numberHash(e));
        return seed;
      },
      _storage->storage);
}

std::shared_ptr<NumericArray> NumericArray::copy() const {
  // Copying the struct duplicates the vector, so the two arrays change independently; the type
  // object stays shared.
  auto storage = std::make_unique<NumericArray_>(*_storage);
  return std::make_shared<NumericArray>(Token(), _elementType, std::move(storage));
}

std::string NumericArray::representation(const std::string &context) const {
  std::string text = "(";
  uint64_t n = size(context);
  for (uint64_t i = 0; i < n; ++i) {
    if (i)
      text += ", ";
    // Each element is boxed by at so that its text is that of the scalar value. An empty array
    // gives "()".
    text += at(context, i)->representation();
  }
  return text + ")";
}

// The non-const getter reuses the const one and its kind check, then casts const away; the vector
// itself is not a const object, so writing through the result is allowed. For an empty array the
// pointer may be null and must not be read.
#define TAVIK_NUMERIC_GETTER(T, Name)                                                                        \
  T *NumericArray::Name(const std::string &context) {                                                        \
    return const_cast<T *>(static_cast<const NumericArray *>(this)->Name(context));                          \
  }                                                                                                          \
  const T *NumericArray::Name(const std::string &context) const {                                            \
    if (Kind<T>::code != elementTypeCode())                                                                  \
      throw TypeErrors::unexpectedTypeCode(Component, context, Kind<T>::code, elementTypeCode());            \
    return elements<T>(*_storage).data();                                                                    \
  }
TAVIK_NUMERIC_GETTER(uint8_t, getUInt8s)
TAVIK_NUMERIC_GETTER(uint16_t, getUInt16s)
TAVIK_NUMERIC_GETTER(uint32_t, getUInt32s)
TAVIK_NUMERIC_GETTER(uint64_t, getUInt64s)
TAVIK_NUMERIC_GETTER(int8_t, getInt8s)
TAVIK_NUMERIC_GETTER(int16_t, getInt16s)
TAVIK_NUMERIC_GETTER(int32_t, getInt32s)
TAVIK_NUMERIC_GETTER(int64_t, getInt64s)
TAVIK_NUMERIC_GETTER(float, getFloats)
TAVIK_NUMERIC_GETTER(double, getDoubles)
#undef TAVIK_NUMERIC_GETTER

void NumericArray::write(const std::string &, const std::shared_ptr<StreamWriting> &stream) const {
  // The count is not written, so whoever writes the array must make it known to the later read by
  // other means.
  std::visit(
      [&](const auto &v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        Kind<T>::write(*stream, v.data(), v.size());
      },
      _storage->storage);
}

std::shared_ptr<NumericArray> NumericArray::read(const std::string &context,
                                                 const std::shared_ptr<Type> &elementType, uint64_t count,
                                                 const std::shared_ptr<StreamReading> &stream) {
  // Starting with no elements selects the storage kind and refuses a type that is not numeric
  // before the stream is touched.
  auto array = make(elementType, 0);
  std::visit(
      [&](auto &v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        StreamReading &elements = stream->beginArray(Kind<T>::token, count);
        // A plain product could wrap: 2^61 doubles of 8 bytes make 2^64 bytes, which is 0 in 64
        // bits and would look like nothing to read.
        const uint64_t bytes = StreamReadingHelper::checkedProduct(count, sizeof(T), Component, context);
        StreamReadingHelper::checkBytes(elements, bytes, Component, context);
        // Counted in elements, not bytes. ChunkSize must be at least the size of the widest
        // element, as a piece of 0 would keep the loop from advancing.
        const uint64_t piece = StreamReadingHelper::ChunkSize / sizeof(T);
        // The vector grows by at most one piece ahead of the data received. With a piece of 1000
        // and a count of 2500, the passes read 1000, 1000 and 500 elements; a count of 0 reads
        // none.
        for (uint64_t done = 0; done < count;) {
          const uint64_t n = std::min(count - done, piece);
          // Growing may move the storage, so the target address is taken from data() again on each
          // pass.
          v.resize(done + n);
          StreamElements::read(elements, v.data() + done, n);
          done += n;
        }
      },
      array->_storage->storage);
  return array;
}

} // namespace Tavik
