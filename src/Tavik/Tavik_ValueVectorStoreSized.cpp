#include "Tavik_ValueVectorStoreSized.h"

#include "Tavik_GeneralErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Tavik {

namespace {
const std::string Component = "Tavik.ValueVectorStoreSized";
} // namespace

ValueVectorStoreSized::ValueVectorStoreSized(Token, std::shared_ptr<TypeVector> type,
                                             std::shared_ptr<StreamCodecInstancing> codec)
    : _type(std::move(type)), _codec(std::move(codec)),
      _elementSize(TypeSizer::sizeOf(_type->elementType, _codec->createSizer())) {
  if (_elementSize == 0)
    throw GeneralErrors::assertion(Component, "elementSize > 0", "src/Tavik/Tavik_ValueVectorStoreSized", __LINE__);
}

std::shared_ptr<ValueVectorStoreSized> ValueVectorStoreSized::make(const std::shared_ptr<TypeVector> &type,
                                                                   const std::shared_ptr<StreamCodecInstancing> &codec) {
  return std::make_shared<ValueVectorStoreSized>(Token(), type, codec);
}

Blob ValueVectorStoreSized::_encode(const std::shared_ptr<Value const> &value) const {
  Blob bytes = ValueEncoder::encode(value, _codec);
  // The layout depends on every element taking exactly elementSize bytes.
  if (bytes.size() != _elementSize)
    throw GeneralErrors::assertion(Component, "encoded size == elementSize", "src/Tavik/Tavik_ValueVectorStoreSized",
                                   __LINE__);
  return bytes;
}

std::shared_ptr<ValueVectorStoring> ValueVectorStoreSized::copy() const {
  auto store = make(_type, _codec);
  store->_bytes = _bytes;
  return store;
}

void ValueVectorStoreSized::set(uint64_t index, const std::shared_ptr<Value> &value) {
  Blob bytes = _encode(value);
  std::memcpy(_bytes.data() + index * _elementSize, bytes.data(), _elementSize);
}

std::shared_ptr<Value> ValueVectorStoreSized::at(uint64_t index) const {
  auto decoder = _codec->createDecoder(_bytes);
  decoder->setOffset(index * _elementSize);
  return ValueReader::read(_type->elementType, decoder, nullptr, true);
}

void ValueVectorStoreSized::append(const std::shared_ptr<Value> &value) {
  Blob bytes = _encode(value);
  _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

void ValueVectorStoreSized::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  Blob bytes = _encode(value);
  _bytes.insert(_bytes.begin() + static_cast<std::ptrdiff_t>(index * _elementSize), bytes.begin(), bytes.end());
}

void ValueVectorStoreSized::extend(const std::shared_ptr<ValueVectorStoring const> &other) {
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
  Blob bytes = _encode(Value::create(_type->elementType));
  _bytes.resize(size * _elementSize);
  for (uint64_t i = current; i < size; ++i)
    std::memcpy(_bytes.data() + i * _elementSize, bytes.data(), _elementSize);
}

std::optional<uint64_t> ValueVectorStoreSized::index(const std::shared_ptr<Value const> &value) const {
  Blob bytes = _encode(value);
  uint64_t n = size();
  for (uint64_t i = 0; i < n; ++i)
    if (std::memcmp(_bytes.data() + i * _elementSize, bytes.data(), _elementSize) == 0)
      return i;
  return std::nullopt;
}

bool ValueVectorStoreSized::empty() const { return _bytes.empty(); }

uint64_t ValueVectorStoreSized::size() const { return _bytes.size() / _elementSize; }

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
