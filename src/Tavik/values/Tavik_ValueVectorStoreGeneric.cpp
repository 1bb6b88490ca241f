#include "Tavik_ValueVectorStoreGeneric.h"

#include "Tavik_SmallObjectPool.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"
#include "Tavik_ValueScalar.h"

#include <cstring>
#include <mutex>

namespace Tavik {

struct ValueVectorStoreGeneric::Adopted {
  TypeCode code;
  std::vector<unsigned char> bytes;
};

namespace {

// The scalar value of each of count numbers N, appended to elements.
template <class Scalar, class N>
void appendAdoptedScalars(std::vector<std::shared_ptr<Value>> &elements, const unsigned char *bytes,
                          uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    N number;
    std::memcpy(&number, bytes + i * sizeof(N), sizeof(N));
    elements.push_back(Scalar::make(number));
  }
}

// One lock for every store that makes its adopted numbers into values, taken
// once per such store: it keeps no lock of its own for so rare a step.
std::mutex &adoptedNumbersLock() {
  static std::mutex lock;
  return lock;
}

} // namespace

void ValueVectorStoreGeneric::adoptNumbers(TypeCode code, const void *numbers, uint64_t count,
                                           std::size_t width) {
  _change();
  if (count == 0)
    return;
  auto adopted = std::make_unique<Adopted>();
  adopted->code = code;
  const auto *first = static_cast<const unsigned char *>(numbers);
  adopted->bytes.assign(first, first + count * width);
  _elements.clear();
  _adopted = std::move(adopted);
  _adoptedCount = count;
  _unsettled.store(true, std::memory_order_release);
}

const void *ValueVectorStoreGeneric::adoptedNumbers(TypeCode &code) const {
  if (!_adopted)
    return nullptr;
  code = _adopted->code;
  return _adopted->bytes.data();
}

void ValueVectorStoreGeneric::_change() {
  _settle();
  _adopted.reset();
}

void ValueVectorStoreGeneric::_settleNow() const {
  std::lock_guard lock(adoptedNumbersLock());
  if (!_unsettled.load(std::memory_order_relaxed))
    return;
  std::vector<std::shared_ptr<Value>> elements;
  elements.reserve(_adoptedCount);
  const unsigned char *bytes = _adopted->bytes.data();
  switch (_adopted->code) {
  case TypeCode::UInt8: appendAdoptedScalars<ValueUInt8, uint8_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::UInt16: appendAdoptedScalars<ValueUInt16, uint16_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::UInt32: appendAdoptedScalars<ValueUInt32, uint32_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::UInt64: appendAdoptedScalars<ValueUInt64, uint64_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::Int8: appendAdoptedScalars<ValueInt8, int8_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::Int16: appendAdoptedScalars<ValueInt16, int16_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::Int32: appendAdoptedScalars<ValueInt32, int32_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::Int64: appendAdoptedScalars<ValueInt64, int64_t>(elements, bytes, _adoptedCount); break;
  case TypeCode::Float: appendAdoptedScalars<ValueFloat, float>(elements, bytes, _adoptedCount); break;
  case TypeCode::Double: appendAdoptedScalars<ValueDouble, double>(elements, bytes, _adoptedCount); break;
  default: break;
  }
  _elements = std::move(elements);
  _unsettled.store(false, std::memory_order_release);
}

ValueVectorStoreGeneric::ValueVectorStoreGeneric(Token, std::shared_ptr<TypeVector> type)
    : _type(std::move(type)) {}

ValueVectorStoreGeneric::~ValueVectorStoreGeneric() {
  if (!_type || !ValueContainment::holdsValues(_type->elementType->typeCode))
    return;
  ValueContainment::Teardown teardown;
  const std::size_t count = _elements.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The next element is fetched while this one is handed over (and, by the
    // outermost teardown, dropped).
    if (i + 1 < count)
      __builtin_prefetch(_elements[i + 1].get());
    teardown.take(_elements[i]);
  }
}

std::shared_ptr<ValueVectorStoreGeneric>
ValueVectorStoreGeneric::make(const std::shared_ptr<TypeVector> &type) {
  return std::allocate_shared<ValueVectorStoreGeneric>(SmallObjectPool::Allocator<ValueVectorStoreGeneric>(),
                                                       Token(), type);
}

std::shared_ptr<ValueVectorStoring> ValueVectorStoreGeneric::copy() const {
  _settle();
  auto store = make(_type);
  store->_elements.reserve(_elements.size());
  for (const auto &element : _elements)
    ValueContainment::hold(store->_elements.emplace_back(Value::copy(element)));
  return store;
}

void ValueVectorStoreGeneric::set(uint64_t index, const std::shared_ptr<Value> &value) {
  _change();
  ValueContainment::hold(value);
  _elements[index] = value;
}

std::shared_ptr<Value> ValueVectorStoreGeneric::at(uint64_t index) const {
  _settle();
  return _elements[index];
}

void ValueVectorStoreGeneric::append(const std::shared_ptr<Value> &value) {
  _change();
  ValueContainment::hold(value);
  _elements.push_back(value);
}

void ValueVectorStoreGeneric::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  _change();
  ValueContainment::hold(value);
  _elements.insert(_elements.begin() + static_cast<std::ptrdiff_t>(index), value);
}

void ValueVectorStoreGeneric::extend(const std::shared_ptr<ValueVectorStoring const> &other) {
  _change();
  const auto &source = static_cast<const ValueVectorStoreGeneric &>(*other);
  source._settle();
  if (&source == this) {
    auto elements = _elements;
    _elements.insert(_elements.end(), elements.begin(), elements.end());
  } else {
    _elements.insert(_elements.end(), source._elements.begin(), source._elements.end());
  }
}

std::shared_ptr<Value> ValueVectorStoreGeneric::pop(uint64_t index) {
  _change();
  auto value = _elements[index];
  _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(index));
  return value;
}

void ValueVectorStoreGeneric::clear() {
  _change();
  _elements.clear();
}

void ValueVectorStoreGeneric::resize(uint64_t size) {
  _change();
  uint64_t current = _elements.size();
  if (size <= current) {
    _elements.resize(size);
    return;
  }
  auto value = Value::create(_type->elementType);
  if (TypeHelper::isPrimitive(value->typeCode())) {
    _elements.resize(size, value);
    return;
  }
  std::vector<std::shared_ptr<Value>> added;
  added.reserve(size - current);
  ValueContainment::hold(value);
  added.push_back(std::move(value));
  for (uint64_t i = current + 1; i < size; ++i)
    ValueContainment::hold(added.emplace_back(Value::create(_type->elementType)));
  _elements.insert(_elements.end(), added.begin(), added.end());
}

std::optional<uint64_t> ValueVectorStoreGeneric::index(const std::shared_ptr<Value const> &value) const {
  _settle();
  for (uint64_t i = 0; i < _elements.size(); ++i)
    if (_elements[i]->equal(value))
      return i;
  return std::nullopt;
}

bool ValueVectorStoreGeneric::empty() const { return size() == 0; }

uint64_t ValueVectorStoreGeneric::size() const { return _adopted ? _adoptedCount : _elements.size(); }

void ValueVectorStoreGeneric::reserve(uint64_t count) {
  _change();
  _elements.reserve(count);
}

uint64_t ValueVectorStoreGeneric::capacity() const {
  _settle();
  return _elements.capacity();
}

void ValueVectorStoreGeneric::shrink_to_fit() {
  _change();
  _elements.shrink_to_fit();
}

void ValueVectorStoreGeneric::exchange(uint64_t i, uint64_t j) {
  _change();
  std::swap(_elements[i], _elements[j]);
}

} // namespace Tavik
