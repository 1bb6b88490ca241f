/*
 * Stores a vector's elements in one of two forms: element objects in _elements, or packed numbers
 * in _numbers, with _elements left empty. Operations look at _numbers first and pass the work on
 * when it is set. A store turns to numbers through adoptNumbers, by copying such a store, or by
 * extending an empty store with one; the methods below do not turn it back, not even clear. In
 * object form, values that set, append, insert, copy and resize put in also go through
 * ValueContainment::hold.
 */
#include "Tavik_ValueVectorStoreGeneric.h"

#include "Tavik_PanicErrors.h"
#include "Tavik_SmallObjectPool.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeVector.h"
#include "Tavik_Value.h"

namespace Tavik {

void ValueVectorStoreGeneric::adoptNumbers(TypeCode code, const void *numbers, uint64_t count,
                                           std::size_t width) {
  // Numbers of another width than the kind's would be read past their end.
  if (width != ValueVectorNumbers::width(code))
    throw PanicErrors::panic("Tavik.ValueVectorStoreGeneric", "adoptNumbers", "numbers of another width");
  // Made before _elements is let go, so a failed allocation leaves the old contents in place.
  _numbers = std::make_unique<ValueVectorNumbers>(code, numbers, count);
  // Swapping with a temporary frees the memory as well, which clear() would keep.
  std::vector<std::shared_ptr<const Value>>().swap(_elements);
}

// In number form _elements is empty, and returning it would pass for a vector without elements, so
// this throws instead.
const std::vector<std::shared_ptr<const Value>> &ValueVectorStoreGeneric::elements() const {
  if (_numbers) [[unlikely]]
    throw PanicErrors::panic("Tavik.ValueVectorStoreGeneric", "elements", "the store keeps numbers");
  return _elements;
}

ValueVectorStoreGeneric::ValueVectorStoreGeneric(Token, std::shared_ptr<TypeVector> type)
    : _type(std::move(type)) {}

ValueVectorStoreGeneric::~ValueVectorStoreGeneric() {
  // Elements that hold no values need no teardown and go with the vector. In number form the loop
  // below has nothing to visit.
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
  // The store and its reference count share one allocation, taken from the pool.
  return std::allocate_shared<ValueVectorStoreGeneric>(SmallObjectPool::Allocator<ValueVectorStoreGeneric>(),
                                                       Token(), type);
}

// In number form the copy shares the NaN identities, so a NaN still equals itself there. In object
// form each element goes through Value::copy.
std::shared_ptr<ValueVectorStoring> ValueVectorStoreGeneric::copy() const {
  auto store = make(_type);
  if (_numbers) {
    store->_numbers = std::make_unique<ValueVectorNumbers>(*_numbers);
    return store;
  }
  store->_elements.reserve(_elements.size());
  for (const auto &element : _elements)
    ValueContainment::hold(store->_elements.emplace_back(Value::copy(element)));
  return store;
}

// The index must be below size(); neither form checks it.
void ValueVectorStoreGeneric::set(uint64_t index, const std::shared_ptr<Value> &value) {
  if (_numbers)
    return _numbers->set(index, value);
  ValueContainment::hold(value);
  _elements[index] = value;
}

std::shared_ptr<const Value> ValueVectorStoreGeneric::at(uint64_t index) const {
  if (_numbers)
    return _numbers->at(index);
  return _elements[index];
}

// In number form an ordinary number comes back as a value made for this call, so changing the
// vector takes a set. In object form it is the stored element itself.
std::shared_ptr<Value> ValueVectorStoreGeneric::at(uint64_t index) {
  if (_numbers)
    return _numbers->at(index);
  return std::const_pointer_cast<Value>(_elements[index]);
}

void ValueVectorStoreGeneric::append(const std::shared_ptr<Value> &value) {
  if (_numbers)
    return _numbers->append(value);
  ValueContainment::hold(value);
  _elements.push_back(value);
}

void ValueVectorStoreGeneric::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  if (_numbers)
    return _numbers->insert(index, value);
  ValueContainment::hold(value);
  _elements.insert(_elements.begin() + static_cast<std::ptrdiff_t>(index), value);
}

// The cast is unchecked: other has to be a store of this class, with elements of the same kind. It
// may be this very store in either form.
void ValueVectorStoreGeneric::extend(const std::shared_ptr<ValueVectorStoring> &other) {
  const auto &source = static_cast<const ValueVectorStoreGeneric &>(*other);
  if (_numbers) {
    if (source._numbers)
      _numbers->extend(*source._numbers);
    else
      _numbers->extend(source._elements);
    return;
  }
  if (source._numbers) {
    // An empty store takes the other's numbers as they are; one that holds
    // element objects takes an element value of each.
    if (_elements.empty()) {
      _numbers = std::make_unique<ValueVectorNumbers>(*source._numbers);
      std::vector<std::shared_ptr<const Value>>().swap(_elements);
      return;
    }
    // Each NaN arrives as the object its origin or entry gives, so it stays the same element as in
    // the source.
    const uint64_t count = source._numbers->size();
    _elements.reserve(_elements.size() + count);
    for (uint64_t i = 0; i < count; ++i)
      _elements.push_back(source._numbers->at(i));
    return;
  }
  // A vector may not insert its own range, so the pointers are copied first. The objects are
  // shared: [a, b] becomes [a, b, a, b].
  if (&source == this) {
    auto elements = _elements;
    _elements.insert(_elements.end(), elements.begin(), elements.end());
  } else {
    _elements.insert(_elements.end(), source._elements.begin(), source._elements.end());
  }
}

std::shared_ptr<Value> ValueVectorStoreGeneric::pop(uint64_t index) {
  if (_numbers)
    return _numbers->pop(index);
  // Taken before the erase so that the element outlives its place in the vector.
  auto value = std::const_pointer_cast<Value>(_elements[index]);
  _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(index));
  return value;
}

void ValueVectorStoreGeneric::clear() {
  if (_numbers)
    return _numbers->clear();
  _elements.clear();
}

void ValueVectorStoreGeneric::resize(uint64_t size) {
  if (_numbers)
    return _numbers->resize(size);
  uint64_t current = _elements.size();
  if (size <= current) {
    _elements.resize(size);
    return;
  }
  auto value = Value::create(_type->elementType);
  // One default object fills all new places of a primitive type: growing from 2 to 5 stores the
  // same pointer three times. Other types get an object per place, as a change to one would show
  // in the rest.
  if (TypeHelper::isPrimitive(value->typeCode())) {
    _elements.resize(size, value);
    return;
  }
  // Collected apart, so a create that throws midway leaves _elements untouched. The value made
  // above serves as the first new element, hence the loop from current + 1.
  std::vector<std::shared_ptr<const Value>> added;
  added.reserve(size - current);
  ValueContainment::hold(value);
  added.push_back(std::move(value));
  for (uint64_t i = current + 1; i < size; ++i)
    ValueContainment::hold(added.emplace_back(Value::create(_type->elementType)));
  _elements.insert(_elements.end(), added.begin(), added.end());
}

// In number form value must be of the element kind, as its number is read without a check.
std::optional<uint64_t> ValueVectorStoreGeneric::index(const std::shared_ptr<Value const> &value) const {
  if (_numbers)
    return _numbers->index(*value);
  for (uint64_t i = 0; i < _elements.size(); ++i)
    if (_elements[i]->equal(value))
      return i;
  return std::nullopt;
}

bool ValueVectorStoreGeneric::empty() const { return size() == 0; }

uint64_t ValueVectorStoreGeneric::size() const { return _numbers ? _numbers->size() : _elements.size(); }

void ValueVectorStoreGeneric::reserve(uint64_t count) {
  if (_numbers)
    return _numbers->reserve(count);
  _elements.reserve(count);
}

uint64_t ValueVectorStoreGeneric::capacity() const {
  if (_numbers)
    return _numbers->capacity();
  return _elements.capacity();
}

void ValueVectorStoreGeneric::shrink_to_fit() {
  if (_numbers)
    return _numbers->shrink_to_fit();
  _elements.shrink_to_fit();
}

// Objects trade places by pointer. In number form, NaN identities travel with their numbers.
void ValueVectorStoreGeneric::exchange(uint64_t i, uint64_t j) {
  if (_numbers)
    return _numbers->exchange(i, j);
  std::swap(_elements[i], _elements[j]);
}

} // namespace Tavik
