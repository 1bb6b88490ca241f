/*
 * Keeps the elements of a vector as encoded bytes, back to back in one Blob, and builds a value
 * object whenever one is read. Scalars whose layout was confirmed at construction are copied
 * straight in and out; the rest pass through ValueEncoder and ValueReader with the store's codec.
 * Both ways must give the same bytes, since index compares encodings. Positions are plain
 * multiples of _elementSize and are not range-checked here, so callers keep an index below size(),
 * or at most equal to it for insert.
 */
#include "Tavik_ValueVectorStoreSized.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueReader.h"
#include "Tavik_ValueScalar.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Tavik {

namespace {
const std::string Component = "Tavik.ValueVectorStoreSized";

// The payload width of the scalar kinds that a packed store writes and reads
// itself; 0 for every other kind.
uint8_t payloadSize(TypeCode code) {
  switch (code) {
  case TypeCode::Bool:
  case TypeCode::UInt8:
  case TypeCode::Int8: return 1;
  case TypeCode::UInt16:
  case TypeCode::Int16: return 2;
  case TypeCode::UInt32:
  case TypeCode::Int32:
  case TypeCode::Float: return 4;
  case TypeCode::UInt64:
  case TypeCode::Int64:
  case TypeCode::Double: return 8;
  default: return 0;
  }
}

// The cast is unchecked: the caller must know that value is a V. memcpy is used because out may be
// unaligned, for instance when a token byte precedes each payload.
template <class V, class P> void putPayload(const Value &value, uint8_t *out) {
  const P payload = static_cast<const V &>(value).value;
  std::memcpy(out, &payload, sizeof(P));
}

template <class V, class P> std::shared_ptr<Value> takePayload(const uint8_t *in) {
  P payload;
  std::memcpy(&payload, in, sizeof(P));
  return V::make(payload);
}

} // namespace

// A scalar element as the store's codec writes it: an optional token byte,
// then the payload in host order, which the direct path may only use on a
// little-endian host. The layout is confirmed once against the codec's own
// encoding, so the direct path can never write other bytes than the codec.
void ValueVectorStoreSized::_prepareDirect() {
  const TypeCode code = _type->elementType->typeCode;
  const uint8_t size = payloadSize(code);
  if (size == 0 || !ByteOrder::HostIsLittle)
    return;
  // A Double, say, must take 8 bytes, or 9 with a token. Any other size is a layout the direct
  // path does not know, and the codec keeps the work.
  if (_elementSize != size && _elementSize != uint64_t(size) + 1)
    return;
  // Both fields must be set before the probe is built, because _takeDirect and _putDirect read
  // them. _directEnabled stays false until the layout is confirmed.
  _directCode = code;
  _directToken = _elementSize != size;
  // True is the probe for bools because its payload is not zero.
  std::shared_ptr<Value> probe =
      code == TypeCode::Bool ? std::shared_ptr<Value>(ValueBool::True()) : Value::create(_type->elementType);
  if (code != TypeCode::Bool) {
    // A payload with distinct bytes, so that a different byte order shows.
    Blob pattern(size);
    // For UInt32 the bytes are 11 22 33 44 in hex, read on a little-endian host as 0x44332211. A
    // codec that puts the high byte first would encode 44 33 22 11 and fail the comparison below.
    for (uint8_t i = 0; i < size; ++i)
      pattern[i] = uint8_t(0x11 * (i + 1));
    if (code == TypeCode::Float || code == TypeCode::Double)
      pattern[size - 1] = 0x3f; // a normal number
    probe = _takeDirect(pattern.data());
  }
  Blob expected = ValueEncoder::encode(probe, _codec);
  // The token is learned from the codec's own output, so the comparison below really tests the
  // payload and the length.
  _directTokenByte = _directToken ? expected[0] : 0;
  Blob direct(_elementSize);
  _putDirect(*probe, direct.data());
  // On a mismatch _directEnabled is still false, so every element goes through the codec.
  if (expected != direct) {
    _directCode.reset();
    return;
  }
  _directEnabled = true;
}

// Needs _elementSize bytes of room at out, and a value whose kind is *_directCode, which callers
// establish with _direct.
void ValueVectorStoreSized::_putDirect(const Value &value, uint8_t *out) const {
  if (_directToken)
    *out++ = _directTokenByte;
  switch (*_directCode) {
  case TypeCode::Bool: *out = static_cast<const ValueBool &>(value).value ? 1 : 0; break;
  case TypeCode::UInt8: putPayload<ValueUInt8, uint8_t>(value, out); break;
  case TypeCode::UInt16: putPayload<ValueUInt16, uint16_t>(value, out); break;
  case TypeCode::UInt32: putPayload<ValueUInt32, uint32_t>(value, out); break;
  case TypeCode::UInt64: putPayload<ValueUInt64, uint64_t>(value, out); break;
  case TypeCode::Int8: putPayload<ValueInt8, int8_t>(value, out); break;
  case TypeCode::Int16: putPayload<ValueInt16, int16_t>(value, out); break;
  case TypeCode::Int32: putPayload<ValueInt32, int32_t>(value, out); break;
  case TypeCode::Int64: putPayload<ValueInt64, int64_t>(value, out); break;
  case TypeCode::Float: putPayload<ValueFloat, float>(value, out); break;
  case TypeCode::Double: putPayload<ValueDouble, double>(value, out); break;
  default: break;
  }
}

// Expects in to point at the payload, past any token; at skips the token before calling.
std::shared_ptr<Value> ValueVectorStoreSized::_takeDirect(const uint8_t *in) const {
  switch (*_directCode) {
  case TypeCode::Bool: return ValueBool::from(*in != 0);
  case TypeCode::UInt8: return takePayload<ValueUInt8, uint8_t>(in);
  case TypeCode::UInt16: return takePayload<ValueUInt16, uint16_t>(in);
  case TypeCode::UInt32: return takePayload<ValueUInt32, uint32_t>(in);
  case TypeCode::UInt64: return takePayload<ValueUInt64, uint64_t>(in);
  case TypeCode::Int8: return takePayload<ValueInt8, int8_t>(in);
  case TypeCode::Int16: return takePayload<ValueInt16, int16_t>(in);
  case TypeCode::Int32: return takePayload<ValueInt32, int32_t>(in);
  case TypeCode::Int64: return takePayload<ValueInt64, int64_t>(in);
  case TypeCode::Float: return takePayload<ValueFloat, float>(in);
  case TypeCode::Double: return takePayload<ValueDouble, double>(in);
  default: return nullptr;
  }
}

// The order matters: *_directCode may only be read once _directEnabled says that it is set. A
// value of another kind falls through to _encode.
bool ValueVectorStoreSized::_direct(const Value &value) const {
  return _directEnabled && value.typeCode() == *_directCode;
}

// _elementSize is computed from _type and _codec, so those two must stay declared before it in the
// class.
ValueVectorStoreSized::ValueVectorStoreSized(Token, std::shared_ptr<TypeVector> type,
                                             std::shared_ptr<StreamCodecInstancing> codec)
    : _type(std::move(type)), _codec(std::move(codec)),
      _elementSize(TypeSizer::sizeOf(_type->elementType, _codec->createSizer())) {
  // size() divides by the element size, so zero cannot be allowed.
  if (_elementSize == 0)
    throw GeneralErrors::assertion(Component, "elementSize > 0", "src/Tavik/Tavik_ValueVectorStoreSized",
                                   __LINE__);
  // An element size of 8 gives a shift of 3; a size of 9 leaves the shift empty and size() divides
  // instead.
  if (std::has_single_bit(_elementSize))
    _elementShift = std::countr_zero(_elementSize);
  // Comes last because the probe needs _elementSize.
  _prepareDirect();
}

std::shared_ptr<ValueVectorStoreSized>
ValueVectorStoreSized::make(const std::shared_ptr<TypeVector> &type,
                            const std::shared_ptr<StreamCodecInstancing> &codec) {
  return std::make_shared<ValueVectorStoreSized>(Token(), type, codec);
}

Blob ValueVectorStoreSized::_encode(const std::shared_ptr<Value const> &value) const {
  Blob bytes = ValueEncoder::encode(value, _codec);
  // The layout depends on every element taking exactly elementSize bytes.
  if (bytes.size() != _elementSize)
    throw GeneralErrors::assertion(Component, "encoded size == elementSize",
                                   "src/Tavik/Tavik_ValueVectorStoreSized", __LINE__);
  return bytes;
}

// Type and codec are shared, the bytes are duplicated. The constructor confirms the direct layout
// anew for the copy.
std::shared_ptr<ValueVectorStoring> ValueVectorStoreSized::copy() const {
  auto store = make(_type, _codec);
  store->_bytes = _bytes;
  return store;
}

void ValueVectorStoreSized::set(uint64_t index, const std::shared_ptr<Value> &value) {
  if (_direct(*value)) {
    _putDirect(*value, _bytes.data() + index * _elementSize);
    return;
  }
  Blob bytes = _encode(value);
  std::memcpy(_bytes.data() + index * _elementSize, bytes.data(), _elementSize);
}

std::shared_ptr<Value> ValueVectorStoreSized::at(uint64_t index) const {
  if (_directEnabled) {
    // Bytes read from outside may carry a wrong token: the codec then raises
    // its own error.
    const uint8_t *in = _bytes.data() + index * _elementSize;
    if (!_directToken)
      return _takeDirect(in);
    if (*in == _directTokenByte)
      return _takeDirect(in + 1);
  }
  // The decoder spans all the bytes and is moved to the element: element 3 of 9 bytes each starts
  // at byte 27.
  auto decoder = _codec->createDecoder(_bytes);
  decoder->setOffset(index * _elementSize);
  return ValueReader::read(_type->elementType, decoder, nullptr, true);
}

void ValueVectorStoreSized::append(const std::shared_ptr<Value> &value) {
  if (_direct(*value)) {
    const std::size_t end = _bytes.size();
    // The resize may move the buffer, so the old end is kept as an offset and data() is asked for
    // again afterwards.
    _bytes.resize(end + _elementSize);
    _putDirect(*value, _bytes.data() + end);
    return;
  }
  Blob bytes = _encode(value);
  _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

// Encoding comes before the bytes are touched, so a failure there leaves the store unchanged. An
// index equal to size() appends.
void ValueVectorStoreSized::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  Blob bytes = _encode(value);
  _bytes.insert(_bytes.begin() + static_cast<std::ptrdiff_t>(index * _elementSize), bytes.begin(),
                bytes.end());
}

void ValueVectorStoreSized::extend(const std::shared_ptr<ValueVectorStoring const> &other) {
  const auto &source = static_cast<const ValueVectorStoreSized &>(*other);
  if (&source == this) {
    // A vector may not insert a range of itself, as growing would invalidate the source iterators;
    // hence the separate copy.
    Blob bytes = _bytes;
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
  } else {
    _bytes.insert(_bytes.end(), source._bytes.begin(), source._bytes.end());
  }
}

std::shared_ptr<Value> ValueVectorStoreSized::pop(uint64_t index) {
  // The element is decoded before its bytes are erased, so a decoding error leaves the store
  // whole.
  auto value = at(index);
  auto first = _bytes.begin() + static_cast<std::ptrdiff_t>(index * _elementSize);
  _bytes.erase(first, first + static_cast<std::ptrdiff_t>(_elementSize));
  return value;
}

void ValueVectorStoreSized::clear() { _bytes.clear(); }

void ValueVectorStoreSized::resize(uint64_t size) {
  uint64_t current = this->size();
  // Dividing the limit avoids the overflow that size * _elementSize could run into.
  if (size > _bytes.max_size() / _elementSize)
    throw std::length_error("ValueVectorStoreSized::resize");
  if (size <= current) {
    _bytes.resize(size * _elementSize);
    return;
  }
  // The default value is encoded once and its bytes are repeated: growing from 2 to 5 elements
  // fills positions 2, 3 and 4. Encoding before the resize keeps the old size if it throws.
  Blob bytes = _encode(Value::create(_type->elementType));
  _bytes.resize(size * _elementSize);
  for (uint64_t i = current; i < size; ++i)
    std::memcpy(_bytes.data() + i * _elementSize, bytes.data(), _elementSize);
}

std::optional<uint64_t> ValueVectorStoreSized::index(const std::shared_ptr<Value const> &value) const {
  Blob bytes;
  // The null test guards the dereference in _direct's argument; a null goes on to _encode.
  if (value && _direct(*value)) {
    bytes.resize(_elementSize);
    _putDirect(*value, bytes.data());
  } else {
    bytes = _encode(value);
  }
  uint64_t n = size();
  for (uint64_t i = 0; i < n; ++i)
    if (std::memcmp(_bytes.data() + i * _elementSize, bytes.data(), _elementSize) == 0)
      return i;
  return std::nullopt;
}

bool ValueVectorStoreSized::empty() const { return _bytes.empty(); }

uint64_t ValueVectorStoreSized::size() const {
  // 40 bytes of 8-byte elements give 40 >> 3 = 5; 45 bytes of 9-byte elements give 45 / 9 = 5.
  return _elementShift ? _bytes.size() >> *_elementShift : _bytes.size() / _elementSize;
}

void ValueVectorStoreSized::reserve(uint64_t count) {
  // A count whose bytes cannot be held is left to the growth that follows.
  if (count <= _bytes.max_size() / _elementSize)
    _bytes.reserve(count * _elementSize);
}

// Rounds down to whole elements: room for 100 bytes holds 11 elements of 9 bytes.
uint64_t ValueVectorStoreSized::capacity() const { return _bytes.capacity() / _elementSize; }

void ValueVectorStoreSized::shrink_to_fit() { _bytes.shrink_to_fit(); }

void ValueVectorStoreSized::exchange(uint64_t i, uint64_t j) {
  // swap_ranges requires ranges that do not overlap, which two different indexes guarantee.
  if (i == j)
    return;
  uint8_t *a = _bytes.data() + i * _elementSize;
  uint8_t *b = _bytes.data() + j * _elementSize;
  std::swap_ranges(a, a + _elementSize, b);
}

} // namespace Tavik
