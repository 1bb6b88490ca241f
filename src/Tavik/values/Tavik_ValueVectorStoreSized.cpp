#include "Tavik_ValueVectorStoreSized.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_Error.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_SmallObjectPool.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"
#include "Tavik_ValueElementLayout.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Tavik {

const std::string ValueVectorStoreSized::Component = "Tavik.ValueVectorStoreSized";

namespace {

// TypeErrors::sizeOverflow.
constexpr int64_t StoreSizedOverflowCode = 61;

// The payload width of the scalar kinds that a packed store writes and reads
// itself; 0 for every other kind.
uint8_t payloadSize(TypeCode code) { return code == TypeCode::Bool ? 1 : TypeHelper::numberWidth(code); }

// The payload of a scalar value as its codec writes it, in host order.
template <class V, class P> P payloadOf(const Value &value) {
  if constexpr (std::is_same_v<V, ValueBool>)
    return static_cast<const ValueBool &>(value).value ? 1 : 0;
  else
    return static_cast<const V &>(value).value;
}

template <class V, class P, bool Token> void putElement(uint8_t *out, uint8_t token, const Value &value) {
  if constexpr (Token)
    *out++ = token;
  const P payload = payloadOf<V, P>(value);
  std::memcpy(out, &payload, sizeof(P));
}

// A constant length lets the compiler reduce the insertion to one store when
// capacity suffices: no zero-filled growth.
template <class V, class P, bool Token> void appendElement(Blob &bytes, uint8_t token, const Value &value) {
  uint8_t element[sizeof(P) + (Token ? 1 : 0)];
  putElement<V, P, Token>(element, token, value);
  bytes.insert(bytes.end(), element, element + sizeof(element));
}

template <class V, class P> std::shared_ptr<Value> takeElement(const uint8_t *in) {
  if constexpr (std::is_same_v<V, ValueBool>) {
    return ValueBool::from(*in != 0);
  } else {
    P payload;
    std::memcpy(&payload, in, sizeof(P));
    // Readers of a packed vector mostly drop an element before they read the
    // next: its object is built again in place rather than allocated anew.
    return V::makeTransient(payload);
  }
}

struct Direct {
  void (*append)(Blob &, uint8_t, const Value &);
  void (*put)(uint8_t *, uint8_t, const Value &);
  std::shared_ptr<Value> (*take)(const uint8_t *);
};

template <class V, class P> Direct direct(bool token) {
  if (token)
    return {&appendElement<V, P, true>, &putElement<V, P, true>, &takeElement<V, P>};
  return {&appendElement<V, P, false>, &putElement<V, P, false>, &takeElement<V, P>};
}

Direct directOf(TypeCode code, bool token) {
  switch (code) {
  case TypeCode::Bool: return direct<ValueBool, uint8_t>(token);
  case TypeCode::UInt8: return direct<ValueUInt8, uint8_t>(token);
  case TypeCode::UInt16: return direct<ValueUInt16, uint16_t>(token);
  case TypeCode::UInt32: return direct<ValueUInt32, uint32_t>(token);
  case TypeCode::UInt64: return direct<ValueUInt64, uint64_t>(token);
  case TypeCode::Int8: return direct<ValueInt8, int8_t>(token);
  case TypeCode::Int16: return direct<ValueInt16, int16_t>(token);
  case TypeCode::Int32: return direct<ValueInt32, int32_t>(token);
  case TypeCode::Int64: return direct<ValueInt64, int64_t>(token);
  case TypeCode::Float: return direct<ValueFloat, float>(token);
  case TypeCode::Double: return direct<ValueDouble, double>(token);
  default: return {nullptr, nullptr, nullptr};
  }
}

} // namespace

struct ValueVectorStoreSized::Shape {
  uint64_t elementSize = 0;
  int elementShift = -1;
  TypeCode directCode = TypeCode::Void;
  Append append = nullptr;
  Put put = nullptr;
  Take take = nullptr;
  bool directToken = false;
  uint8_t directTokenByte = 0;
  std::shared_ptr<const ValueElementLayout> layout;
  // Where an element's bools lie, from the layout; without a layout, whether
  // the element holds a bool at all.
  std::vector<uint64_t> bools;
  bool unlaidBools = false;
};

namespace {

// A thread's shapes, by element type object and codec. The scalars and
// identifiers (whose layouts point to no type) are kept by kind, with a null
// type. An entry stands while its type object and codec live: an object made
// later at the same address has another owner, which tells it apart, and
// entries whose objects are gone are swept out as the cache grows.
class StoreSizedShapeCache {
public:
  using Shape = ValueVectorStoreSized::Shape;

  template <class Make>
  std::shared_ptr<const Shape> find(const std::shared_ptr<Type> &type, bool byKind,
                                    const std::shared_ptr<StreamCodecInstancing> &codec, Make &&make) {
    // An object without an owner can be told apart from a later one at its
    // address by nothing: it is not kept.
    if ((!byKind && type.use_count() == 0) || codec.use_count() == 0)
      return make();
    const Key key{byKind ? nullptr : type.get(), codec.get(), type->typeCode};
    auto found = _entries.find(key);
    if (found != _entries.end() && (byKind || same(found->second.type, type)) &&
        same(found->second.codec, codec))
      return found->second.shape;
    // Making a shape encodes a probe, which may make other shapes: the
    // entry is looked for again afterwards.
    auto shape = make();
    if (_entries.size() >= _sweepAt)
      sweep();
    _entries.insert_or_assign(
        key, Entry{byKind ? std::weak_ptr<Type>() : std::weak_ptr<Type>(type), codec, shape});
    return shape;
  }

  ~StoreSizedShapeCache() { closed = true; }

  // Set once the thread's cache is gone (the thread ending): shapes are then
  // made without it.
  static constinit thread_local bool closed;

private:
  struct Key {
    const void *type;
    const void *codec;
    TypeCode code;
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &key) const {
      const auto type = reinterpret_cast<std::uintptr_t>(key.type);
      const auto codec = reinterpret_cast<std::uintptr_t>(key.codec);
      return std::hash<std::uintptr_t>()((type >> 4) * 0x9e3779b97f4a7c15ULL ^ (codec >> 4) ^
                                         (std::uintptr_t(key.code) << 56));
    }
  };
  struct Entry {
    std::weak_ptr<Type> type;
    std::weak_ptr<StreamCodecInstancing> codec;
    std::shared_ptr<const Shape> shape;
  };

  template <class T> static bool same(const std::weak_ptr<T> &kept, const std::shared_ptr<T> &given) {
    return !kept.owner_before(given) && !given.owner_before(kept);
  }

  void sweep() {
    std::erase_if(_entries, [](const auto &item) {
      const Entry &entry = item.second;
      return (item.first.type && entry.type.expired()) || entry.codec.expired();
    });
    _sweepAt = std::max<std::size_t>(SweepFloor, 2 * _entries.size());
  }

  static constexpr std::size_t SweepFloor = 64;
  std::unordered_map<Key, Entry, KeyHash> _entries;
  std::size_t _sweepAt = SweepFloor;
};

constinit thread_local bool StoreSizedShapeCache::closed = false;

} // namespace

std::shared_ptr<const ValueVectorStoreSized::Shape>
ValueVectorStoreSized::shapeOf(const std::shared_ptr<Type> &elementType,
                               const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (StoreSizedShapeCache::closed)
    return _makeShape(elementType, codec);
  thread_local StoreSizedShapeCache cache;
  const TypeCode code = elementType->typeCode;
  const bool byKind = code >= TypeCode::Bool && code <= TypeCode::UUId;
  return cache.find(elementType, byKind, codec, [&] { return _makeShape(elementType, codec); });
}

// A scalar element as the store's codec writes it: an optional token byte,
// then the payload in host order, which the direct path may only use on a
// little-endian host. The layout is confirmed once against the codec's own
// encoding, so the direct path can never write other bytes than the codec.
std::shared_ptr<const ValueVectorStoreSized::Shape>
ValueVectorStoreSized::_makeShape(const std::shared_ptr<Type> &elementType,
                                  const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!TypeSizer::isSized(elementType))
    return nullptr;
  auto shape = std::make_shared<Shape>();
  try {
    shape->elementSize = TypeSizer::sizeOf(elementType, codec->createSizer());
  } catch (const Error &error) {
    // An element wider than 64 bits can count (a record of records that
    // share their parts, doubling with each level) is never held nor read:
    // its vectors stay generic, as those of elements that take no byte.
    if (error.domain == TypeErrors::Domain && error.code == StoreSizedOverflowCode)
      return nullptr;
    throw;
  }
  if (shape->elementSize == 0)
    return nullptr;
  if (std::has_single_bit(shape->elementSize))
    shape->elementShift = int(std::countr_zero(shape->elementSize));
  shape->layout = ValueElementLayout::make(elementType, codec, shape->elementSize);
  if (shape->layout)
    shape->bools = shape->layout->bools();
  else
    shape->unlaidBools = TypeFactsHelper::holdsBool(*elementType);

  const TypeCode code = elementType->typeCode;
  const uint8_t size = payloadSize(code);
  if (size == 0 || !ByteOrder::HostIsLittle)
    return shape;
  if (shape->elementSize != size && shape->elementSize != uint64_t(size) + 1)
    return shape;
  const bool token = shape->elementSize != size;
  const Direct functions = directOf(code, token);
  std::shared_ptr<Value> probe;
  if (code == TypeCode::Bool) {
    probe = ValueBool::True();
  } else {
    // A payload with distinct bytes, so that a different byte order shows.
    Blob pattern(size);
    for (uint8_t i = 0; i < size; ++i)
      pattern[i] = uint8_t(0x11 * (i + 1));
    if (code == TypeCode::Float || code == TypeCode::Double)
      pattern[size - 1] = 0x3f; // a normal number
    probe = functions.take(pattern.data());
  }
  Blob expected = ValueEncoder::encode(probe, codec);
  if (expected.size() != shape->elementSize)
    return shape;
  const uint8_t tokenByte = token ? expected[0] : 0;
  Blob direct(shape->elementSize);
  functions.put(direct.data(), tokenByte, *probe);
  if (expected != direct)
    return shape;
  shape->directCode = code;
  shape->directToken = token;
  shape->directTokenByte = tokenByte;
  shape->append = functions.append;
  shape->put = functions.put;
  shape->take = functions.take;
  return shape;
}

ValueVectorStoreSized::ValueVectorStoreSized(Token, std::shared_ptr<TypeVector> type,
                                             std::shared_ptr<StreamCodecInstancing> codec,
                                             std::shared_ptr<const Shape> shape)
    : _type(std::move(type)), _codec(std::move(codec)), _elementSize(shape->elementSize),
      _elementShift(shape->elementShift), _directCode(shape->directCode), _append(shape->append),
      _put(shape->put), _take(shape->take), _directToken(shape->directToken),
      _directTokenByte(shape->directTokenByte), _shape(std::move(shape)), _layout(_shape->layout.get()) {}

std::shared_ptr<ValueVectorStoreSized>
ValueVectorStoreSized::make(const std::shared_ptr<TypeVector> &type,
                            const std::shared_ptr<StreamCodecInstancing> &codec) {
  auto shape = shapeOf(type->elementType, codec);
  if (!shape) {
    // An element type that is not sized raises the sizer's own error.
    TypeSizer::sizeOf(type->elementType, codec->createSizer());
    throw GeneralErrors::assertion(Component, "elementSize > 0", "src/Tavik/Tavik_ValueVectorStoreSized",
                                   __LINE__);
  }
  return make(type, codec, std::move(shape));
}

std::shared_ptr<ValueVectorStoreSized>
ValueVectorStoreSized::make(const std::shared_ptr<TypeVector> &type,
                            const std::shared_ptr<StreamCodecInstancing> &codec,
                            std::shared_ptr<const Shape> shape) {
  return std::allocate_shared<ValueVectorStoreSized>(SmallObjectPool::Allocator<ValueVectorStoreSized>(),
                                                     Token(), type, codec, std::move(shape));
}

Blob ValueVectorStoreSized::_encode(const std::shared_ptr<Value const> &value) const {
  Blob bytes = ValueEncoder::encode(value, _codec);
  // The layout depends on every element taking exactly elementSize bytes.
  if (bytes.size() != _elementSize)
    throw GeneralErrors::assertion(Component, "encoded size == elementSize",
                                   "src/Tavik/Tavik_ValueVectorStoreSized", __LINE__);
  return bytes;
}

Blob ValueVectorStoreSized::_element(const std::shared_ptr<Value const> &value) const {
  if (_put && value->code() == _directCode) {
    Blob bytes(_elementSize);
    _put(bytes.data(), _directTokenByte, *value);
    return bytes;
  }
  if (_layout) {
    Blob bytes(_elementSize);
    if (_layout->put(*value, bytes.data()))
      return bytes;
  }
  return _encode(value);
}

template <class Use> bool ValueVectorStoreSized::_laid(const Value &value, Use &&use) {
  if (!_layout)
    return false;
  constexpr uint64_t Small = 256;
  uint8_t small[Small];
  Blob large;
  uint8_t *element = small;
  if (_elementSize > Small) {
    large.resize(_elementSize);
    element = large.data();
  }
  if (!_layout->put(value, element))
    return false;
  use(element);
  return true;
}

bool ValueVectorStoreSized::appendLaid(const Value &value) {
  return _laid(value,
               [&](const uint8_t *element) { _bytes.insert(_bytes.end(), element, element + _elementSize); });
}

bool ValueVectorStoreSized::setLaid(uint64_t index, const Value &value) {
  return _laid(value, [&](const uint8_t *element) {
    std::memcpy(_bytes.data() + index * _elementSize, element, _elementSize);
  });
}

bool ValueVectorStoreSized::insertLaid(uint64_t index, const Value &value) {
  return _laid(value, [&](const uint8_t *element) {
    _bytes.insert(_bytes.begin() + static_cast<std::ptrdiff_t>(index * _elementSize), element,
                  element + _elementSize);
  });
}

// The copy keeps this store's shape, which depends only on the type and the
// codec.
std::shared_ptr<ValueVectorStoring> ValueVectorStoreSized::copy() const {
  return std::allocate_shared<ValueVectorStoreSized>(SmallObjectPool::Allocator<ValueVectorStoreSized>(),
                                                     *this);
}

void ValueVectorStoreSized::set(uint64_t index, const std::shared_ptr<Value> &value) {
  if (setScalar(index, *value) || setLaid(index, *value))
    return;
  Blob bytes = _encode(value);
  std::memcpy(_bytes.data() + index * _elementSize, bytes.data(), _elementSize);
}

std::shared_ptr<Value> ValueVectorStoreSized::_decode(uint64_t index) const {
  if (_layout) {
    const uint8_t *in = _bytes.data() + index * _elementSize;
    if (_layout->valid(in))
      return _layout->take(in, _type->elementType);
  }
  auto decoder = _codec->createDecoder(_bytes);
  decoder->setOffset(index * _elementSize);
  return ValueReader::read(_type->elementType, decoder, nullptr, true);
}

void ValueVectorStoreSized::append(const std::shared_ptr<Value> &value) {
  if (appendScalar(*value) || appendLaid(*value))
    return;
  Blob bytes = _encode(value);
  _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

uint64_t ValueVectorStoreSized::count(const std::shared_ptr<Value const> &value) const {
  const uint64_t n = size();
  uint64_t found = 0;
  ValueElementLayout::Match match;
  if (_layout && _layout->prepare(*value, match)) {
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t *in = _bytes.data() + i * _elementSize;
      if (_layout->valid(in) ? _layout->matches(match, in) : value->equal(_decode(i)))
        ++found;
    }
    return found;
  }
  for (uint64_t i = 0; i < n; ++i)
    if (value->equal(at(i)))
      ++found;
  return found;
}

void ValueVectorStoreSized::settleBools(uint64_t first) {
  const uint64_t n = size();
  if (!_shape->bools.empty()) {
    const std::vector<uint64_t> &bools = _shape->bools;
    for (uint64_t i = first; i < n; ++i) {
      uint8_t *element = _bytes.data() + i * _elementSize;
      for (uint64_t offset : bools)
        element[offset] = element[offset] != 0 ? 1 : 0;
    }
    return;
  }
  if (!_shape->unlaidBools)
    return;
  // No layout tells where the bools lie: each element is decoded and
  // encoded again. One that does not decode is left as it came, for at to
  // raise what its bytes deserve.
  for (uint64_t i = first; i < n; ++i) {
    Blob bytes;
    try {
      bytes = ValueEncoder::encode(_decode(i), _codec);
    } catch (const Error &) {
      continue;
    }
    if (bytes.size() == _elementSize)
      std::memcpy(_bytes.data() + i * _elementSize, bytes.data(), _elementSize);
  }
}

void ValueVectorStoreSized::readBytes(StreamReading &stream, uint64_t count) {
  if (count == 0)
    return;
  if (auto *decoder = dynamic_cast<StreamDecoding *>(&stream)) {
    const uint8_t *bytes = decoder->readInPlace(count);
    _bytes.insert(_bytes.end(), bytes, bytes + count);
    return;
  }
  if (StreamReadingHelper::remaining(stream)) {
    const std::size_t end = _bytes.size();
    _bytes.resize(end + count);
    stream.read(_bytes.data() + end, count);
    return;
  }
  // Grow with what actually arrives.
  for (uint64_t done = 0; done < count;) {
    const uint64_t chunk = std::min(count - done, StreamReadingHelper::ChunkSize);
    const std::size_t end = _bytes.size();
    _bytes.resize(end + chunk);
    stream.read(_bytes.data() + end, chunk);
    done += chunk;
  }
}

void ValueVectorStoreSized::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  if (insertLaid(index, *value))
    return;
  Blob bytes = _element(value);
  _bytes.insert(_bytes.begin() + static_cast<std::ptrdiff_t>(index * _elementSize), bytes.begin(),
                bytes.end());
}

void ValueVectorStoreSized::extend(const std::shared_ptr<ValueVectorStoring> &other) {
  const auto &source = static_cast<const ValueVectorStoreSized &>(*other);
  if (&source == this) {
    Blob bytes = _bytes;
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
  } else {
    _bytes.insert(_bytes.end(), source._bytes.begin(), source._bytes.end());
  }
}

std::shared_ptr<Value> ValueVectorStoreSized::pop(uint64_t index) {
  auto value = at(index);
  auto first = _bytes.begin() + static_cast<std::ptrdiff_t>(index * _elementSize);
  _bytes.erase(first, first + static_cast<std::ptrdiff_t>(_elementSize));
  return value;
}

void ValueVectorStoreSized::clear() { _bytes.clear(); }

void ValueVectorStoreSized::resize(uint64_t size) {
  uint64_t current = this->size();
  if (size > _bytes.max_size() / _elementSize)
    throw std::length_error("ValueVectorStoreSized::resize");
  if (size <= current) {
    _bytes.resize(size * _elementSize);
    return;
  }
  Blob bytes = _element(Value::create(_type->elementType));
  _bytes.resize(size * _elementSize);
  // Growing fills with zero bytes: a default of zeros is in place already.
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
    return;
  for (uint64_t i = current; i < size; ++i)
    std::memcpy(_bytes.data() + i * _elementSize, bytes.data(), _elementSize);
}

std::optional<uint64_t> ValueVectorStoreSized::index(const std::shared_ptr<Value const> &value) const {
  Blob bytes = value ? _element(value) : _encode(value);
  uint64_t n = size();
  for (uint64_t i = 0; i < n; ++i)
    if (std::memcmp(_bytes.data() + i * _elementSize, bytes.data(), _elementSize) == 0)
      return i;
  return std::nullopt;
}

bool ValueVectorStoreSized::empty() const { return _bytes.empty(); }

void ValueVectorStoreSized::reserve(uint64_t count) {
  // A count whose bytes cannot be held is left to the growth that follows.
  if (count <= _bytes.max_size() / _elementSize)
    _bytes.reserve(count * _elementSize);
}

uint64_t ValueVectorStoreSized::capacity() const { return _bytes.capacity() / _elementSize; }

void ValueVectorStoreSized::shrink_to_fit() { _bytes.shrink_to_fit(); }

void ValueVectorStoreSized::exchange(uint64_t i, uint64_t j) {
  if (i == j)
    return;
  uint8_t *a = _bytes.data() + i * _elementSize;
  uint8_t *b = _bytes.data() + j * _elementSize;
  std::swap_ranges(a, a + _elementSize, b);
}

} // namespace Tavik
