#include "Tavik_ValueVectorStoreGeneric.h"

#include "Tavik_SmallObjectPool.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"

namespace Tavik {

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
  auto store = make(_type);
  store->_elements.reserve(_elements.size());
  for (const auto &element : _elements)
    ValueContainment::hold(store->_elements.emplace_back(Value::copy(element)));
  return store;
}

void ValueVectorStoreGeneric::set(uint64_t index, const std::shared_ptr<Value> &value) {
  ValueContainment::hold(value);
  _elements[index] = value;
}

std::shared_ptr<Value> ValueVectorStoreGeneric::at(uint64_t index) const { return _elements[index]; }

void ValueVectorStoreGeneric::append(const std::shared_ptr<Value> &value) {
  ValueContainment::hold(value);
  _elements.push_back(value);
}

void ValueVectorStoreGeneric::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  ValueContainment::hold(value);
  _elements.insert(_elements.begin() + static_cast<std::ptrdiff_t>(index), value);
}

void ValueVectorStoreGeneric::extend(const std::shared_ptr<ValueVectorStoring const> &other) {
  const auto &source = static_cast<const ValueVectorStoreGeneric &>(*other);
  if (&source == this) {
    auto elements = _elements;
    _elements.insert(_elements.end(), elements.begin(), elements.end());
  } else {
    _elements.insert(_elements.end(), source._elements.begin(), source._elements.end());
  }
}

std::shared_ptr<Value> ValueVectorStoreGeneric::pop(uint64_t index) {
  auto value = _elements[index];
  _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(index));
  return value;
}

void ValueVectorStoreGeneric::clear() { _elements.clear(); }

void ValueVectorStoreGeneric::resize(uint64_t size) {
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
  for (uint64_t i = 0; i < _elements.size(); ++i)
    if (_elements[i]->equal(value))
      return i;
  return std::nullopt;
}

bool ValueVectorStoreGeneric::empty() const { return _elements.empty(); }

uint64_t ValueVectorStoreGeneric::size() const { return _elements.size(); }

void ValueVectorStoreGeneric::reserve(uint64_t count) { _elements.reserve(count); }

uint64_t ValueVectorStoreGeneric::capacity() const { return _elements.capacity(); }

void ValueVectorStoreGeneric::shrink_to_fit() { _elements.shrink_to_fit(); }

void ValueVectorStoreGeneric::exchange(uint64_t i, uint64_t j) { std::swap(_elements[i], _elements[j]); }

} // namespace Tavik
