#include "Tavik_ValueVector.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_SmallObjectPool.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeSizer.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueContainment.h"
#include "Tavik_ValueDefaults.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVectorNumbers.h"
#include "Tavik_ValueVectorStoreGeneric.h"
#include "Tavik_ValueVectorStoreSized.h"
#include "Tavik_ValueWalkLevel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace Tavik {

const std::string ValueVector::Component = "Tavik.ValueVector";

ValueVector::ValueVector(Token, std::shared_ptr<TypeVector> type, std::shared_ptr<ValueVectorStoring> store)
    : Value(TypeCode::Vector), _type(std::move(type)), _store(std::move(store)),
      // The packed store's class is final: its type alone tells, without the
      // search of a cast.
      _sized(_store && typeid(*_store) == typeid(ValueVectorStoreSized)
                 ? static_cast<ValueVectorStoreSized *>(_store.get())
                 : nullptr),
      _generic(_store && typeid(*_store) == typeid(ValueVectorStoreGeneric)
                   ? static_cast<ValueVectorStoreGeneric *>(_store.get())
                   : nullptr) {}

ValueVector::ValueVector(Token, std::shared_ptr<TypeVector> type,
                         std::shared_ptr<ValueVectorStoreSized> store)
    : Value(TypeCode::Vector), _type(std::move(type)), _sized(store.get()), _generic(nullptr) {
  _store = std::move(store);
}

std::shared_ptr<ValueVector> ValueVector::make(const std::shared_ptr<TypeVector> &type, bool pack,
                                               const std::shared_ptr<StreamCodecInstancing> &codec) {
  // The vector and its store come from the pool of small values.
  const SmallObjectPool::Allocator<ValueVector> allocator;
  if (pack) {
    if (!codec) {
      if (TypeSizer::isSized(type->elementType))
        throw ContainerErrors::unexpectedNullValue(Component, "make");
    } else if (auto shape = ValueVectorStoreSized::shapeOf(type->elementType, codec)) {
      // No shape for an element that encodes in no byte at all (a structure
      // or tuple without members), which cannot be counted from a byte
      // length: that vector stays generic.
      return std::allocate_shared<ValueVector>(allocator, Token(), type,
                                               ValueVectorStoreSized::make(type, codec, std::move(shape)));
    }
  }
  return std::allocate_shared<ValueVector>(allocator, Token(), type, ValueVectorStoreGeneric::make(type));
}

std::shared_ptr<ValueVector> ValueVector::make(const std::shared_ptr<TypeVector> &type,
                                               const std::shared_ptr<StreamCodecInstancing> &codec,
                                               std::shared_ptr<const ValueVectorStoreSized::Shape> shape) {
  const SmallObjectPool::Allocator<ValueVector> allocator;
  return std::allocate_shared<ValueVector>(allocator, Token(), type,
                                           ValueVectorStoreSized::make(type, codec, std::move(shape)));
}

std::shared_ptr<ValueVector> ValueVector::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueVector>(value, TypeCode::Vector, Component, Lexicon::Vector);
}

std::shared_ptr<ValueVector const> ValueVector::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueVector>(value, TypeCode::Vector, Component, Lexicon::Vector);
}

TypeCode ValueVector::typeCode() const { return TypeCode::Vector; }

std::shared_ptr<Type> ValueVector::type() const { return _type; }

void ValueVector::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, *_type, component, context, expected);
}

bool ValueVector::isPackSized() const { return _sized != nullptr; }

std::shared_ptr<const ValueVectorStoring> ValueVector::store() const { return _store; }

const std::shared_ptr<ValueVectorStoring> &ValueVector::store() { return _store; }

const ValueVectorNumbers *ValueVector::numbers() const { return _generic ? _generic->numbers() : nullptr; }

namespace {

// Numbers of two vectors compared a chunk at a time.
constexpr uint64_t VectorNumberChunk = 512;

// Whether element i of a and element i of b are the very same element, which
// decides equal between two NaNs: an element of a packed vector is a new
// object on every read, so never.
bool sameVectorElement(const ValueVector &a, const ValueVector &b, uint64_t i) {
  if (a.isPackSized() || b.isPackSized())
    return false;
  const ValueVectorNumbers *x = a.numbers();
  const ValueVectorNumbers *y = b.numbers();
  if (x && y)
    return x->sameElement(i, *y, i);
  if (x)
    return x->isElement(i, b.store()->at(i).get());
  if (y)
    return y->isElement(i, a.store()->at(i).get());
  return a.store()->at(i) == b.store()->at(i);
}

// equal and compare, pair by pair as the elements' own would answer, of two
// vectors of n elements of the number kind N read as numbers.
template <class N> bool equalVectorNumbers(const ValueVector &a, const ValueVector &b, uint64_t n) {
  N x[VectorNumberChunk], y[VectorNumberChunk];
  for (uint64_t first = 0; first < n; first += VectorNumberChunk) {
    const uint64_t k = std::min(VectorNumberChunk, n - first);
    a.readNumbers(first, k, x);
    b.readNumbers(first, k, y);
    for (uint64_t j = 0; j < k; ++j)
      if (!(x[j] == y[j]) && !(ValueVectorNumbers::isNaN(x[j]) && ValueVectorNumbers::isNaN(y[j]) &&
                               sameVectorElement(a, b, first + j)))
        return false;
  }
  return true;
}

template <class N> int compareVectorNumbers(const ValueVector &a, const ValueVector &b, uint64_t n) {
  N x[VectorNumberChunk], y[VectorNumberChunk];
  for (uint64_t first = 0; first < n; first += VectorNumberChunk) {
    const uint64_t k = std::min(VectorNumberChunk, n - first);
    a.readNumbers(first, k, x);
    b.readNumbers(first, k, y);
    for (uint64_t j = 0; j < k; ++j)
      if (int order = ValueHelper::orderNumbers(x[j], y[j]); order != 1)
        return order;
  }
  return 1;
}

// Whether equal and compare read both vectors as numbers: their elements are
// numbers and one of them keeps numbers.
bool comparesAsNumbers(const ValueVector &a, const ValueVector &b, TypeCode elementCode) {
  return TypeHelper::isNumeric(elementCode) && (a.numbers() || b.numbers());
}

} // namespace

std::string ValueVector::_text(bool withDescription, const NameSpace *nameSpace) const {
  const ValueWalkLevel level(Component, "representation");
  bool compound = withDescription && TypeHelper::isCompound(_type->elementType->typeCode);
  uint64_t n = _store->size();
  std::vector<std::string> texts;
  texts.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    auto element = _store->at(i);
    if (compound)
      texts.push_back(nameSpace ? element->descriptionIn(*nameSpace) : element->description());
    else
      texts.push_back(element->representation());
  }
  return "[" + StringHelper::join(texts, ", ") + "]";
}

std::string ValueVector::representation() const { return _text(false, nullptr); }

std::string ValueVector::description() const {
  return StringHelper::typed(_text(true, nullptr), _type->representation());
}

std::string ValueVector::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::typed(_text(true, &nameSpace), _type->descriptionIn(nameSpace));
}

std::size_t ValueVector::hash() const {
  const ValueWalkLevel level(Component, "hash");
  if (const ValueVectorNumbers *kept = numbers())
    return kept->hash();
  uint64_t seed = 0;
  uint64_t n = _store->size();
  for (uint64_t i = 0; i < n; ++i)
    seed = Value::combineHash(seed, _store->at(i)->hash());
  return seed;
}

bool ValueVector::equal(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "equal");
  if (auto answer = ValueHelper::equalPrelude(this, other, Component))
    return *answer;
  auto vector = std::static_pointer_cast<ValueVector const>(other);
  if (vector->_type->runtimeId != _type->runtimeId)
    return false;
  uint64_t n = _store->size();
  if (vector->_store->size() != n)
    return false;
  if (const TypeCode code = _type->elementType->typeCode; comparesAsNumbers(*this, *vector, code))
    return ValueVectorNumbers::byKind(code,
                                      [&]<class N>() { return equalVectorNumbers<N>(*this, *vector, n); });
  for (uint64_t i = 0; i < n; ++i)
    if (!_store->at(i)->equal(vector->_store->at(i)))
      return false;
  return true;
}

int ValueVector::compare(const std::shared_ptr<Value const> &other) const {
  const ValueWalkLevel level(Component, "compare");
  if (auto answer = ValueHelper::comparePrelude(this, other, Component))
    return *answer;
  auto vector = std::static_pointer_cast<ValueVector const>(other);
  int order = ValueHelper::orderTypes(*_type, *vector->_type);
  if (order != 1)
    return order;
  uint64_t n = _store->size(), m = vector->_store->size();
  if (n != m)
    return n < m ? 0 : 2;
  if (const TypeCode code = _type->elementType->typeCode; comparesAsNumbers(*this, *vector, code))
    return ValueVectorNumbers::byKind(code,
                                      [&]<class N>() { return compareVectorNumbers<N>(*this, *vector, n); });
  for (uint64_t i = 0; i < n; ++i) {
    int c = _store->at(i)->compare(vector->_store->at(i));
    if (c != 1)
      return c;
  }
  return 1;
}

std::shared_ptr<ValueVector> ValueVector::copy() const {
  const ValueWalkLevel level(Component, "copy");
  return std::allocate_shared<ValueVector>(SmallObjectPool::Allocator<ValueVector>(), Token(), _type,
                                           _store->copy());
}

void ValueVector::_checkEmpty(const std::string &context) const {
  if (_store->empty())
    throw ContainerErrors::empty(Component, context);
}

void ValueVector::_checkIndex(const std::string &context, uint64_t index, uint64_t size) {
  if (index >= size)
    throw ContainerErrors::indexOutOfRange(Component, context, index);
}

void ValueVector::_checkIndexForInsertion(const std::string &context, uint64_t index, uint64_t size) {
  if (!_isAValidIndexForInsertion(index, size))
    throw ContainerErrors::indexOutOfRange(Component, context, index);
}

bool ValueVector::_checkElementType(const std::string &context, const std::shared_ptr<Value> &value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, context);
  // A primitive value fits a primitive element type when the codes match, and
  // holds nothing: the common case needs no further call.
  const TypeCode code = value->code();
  if (code == _type->elementType->typeCode && TypeHelper::isPrimitive(code))
    return false;
  value->checkType(Component, context, _type->elementType.get());
  return true;
}

// Only an index out of range can meet an empty vector: both checks, in their
// order, run only then.
void ValueVector::_refuseIndex(const char *context, uint64_t index, uint64_t size) const {
  _checkEmpty(context);
  _checkIndex(context, index, size);
}

std::shared_ptr<Value> ValueVector::_at(uint64_t index) const {
  if (const uint64_t size = _sized ? _sized->size() : _store->size(); index >= size) [[unlikely]]
    _refuseIndex("at", index, size);
  return _sized ? _sized->at(index) : _store->at(index);
}

void ValueVector::set(uint64_t index, const std::shared_ptr<Value> &value) {
  if (const uint64_t size = _sized ? _sized->size() : _store->size(); index >= size) [[unlikely]]
    _refuseIndex("set", index, size);
  // A scalar of the packed kind passes the element check (it is not null, the
  // codes match, a primitive holds nothing): the store writes it at once.
  if (_sized && value && _sized->setScalar(index, *value))
    return;
  // A value that the packed store lays out itself holds no container: once
  // its type has passed, the containment check could only pass too.
  const bool holds = _checkElementType("set", value);
  if (_sized && _sized->setLaid(index, *value))
    return;
  if (holds)
    ValueContainment::check(Component, "set", this, value);
  _store->set(index, value);
}

void ValueVector::_appendChecked(const std::shared_ptr<Value> &value) {
  const bool holds = _checkElementType("append", value);
  if (_sized && _sized->appendLaid(*value))
    return;
  if (holds)
    ValueContainment::check(Component, "append", this, value);
  _store->append(value);
}

template <class N> void ValueVector::_appendNumbersChecked(const N *numbers, uint64_t count) {
  if (ValueVectorNumbers *kept = _generic ? _generic->numbers() : nullptr;
      kept && kept->code() == NumberValue<N>::code) {
    kept->appendNumbers(numbers, count);
    return;
  }
  for (uint64_t i = 0; i < count; ++i)
    append(NumberValue<N>::Type::make(numbers[i]));
}

template <class N> void ValueVector::_readNumbers(uint64_t first, uint64_t count, N *numbers) const {
  if (const ValueVectorNumbers *kept = this->numbers(); kept && kept->code() == NumberValue<N>::code &&
                                                        first <= kept->size() &&
                                                        count <= kept->size() - first) {
    std::memcpy(numbers, kept->data() + first * sizeof(N), count * sizeof(N));
    return;
  }
  for (uint64_t i = 0; i < count; ++i)
    numbers[i] = NumberValue<N>::Type::cast(std::const_pointer_cast<Value>(at(first + i)))->value;
}

#define TAVIK_VALUE_VECTOR_NUMBER_METHODS(Number)                                                            \
  template void ValueVector::_appendNumbersChecked<Number>(const Number *, uint64_t);                        \
  template void ValueVector::_readNumbers<Number>(uint64_t, uint64_t, Number *) const;
TAVIK_VALUE_VECTOR_NUMBER_METHODS(uint8_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(uint16_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(uint32_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(uint64_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(int8_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(int16_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(int32_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(int64_t)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(float)
TAVIK_VALUE_VECTOR_NUMBER_METHODS(double)
#undef TAVIK_VALUE_VECTOR_NUMBER_METHODS

void ValueVector::insert(uint64_t index, const std::shared_ptr<Value> &value) {
  _checkIndexForInsertion("insert", index, _store->size());
  const bool holds = _checkElementType("insert", value);
  if (_sized && _sized->insertLaid(index, *value))
    return;
  if (holds)
    ValueContainment::check(Component, "insert", this, value);
  _store->insert(index, value);
}

void ValueVector::extend(const std::shared_ptr<ValueVector const> &other) {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, "extend");
  // Bytes and immutable elements share nothing that could change.
  if (immutableKind(_type->elementType->typeCode) || _sized || other->_sized ||
      other->_type->runtimeId != _type->runtimeId) {
    extend(std::const_pointer_cast<ValueVector>(other));
    return;
  }
  if (other.get() != this)
    ValueContainment::check(Component, "extend", this, other);
  // The copies are made before this vector grows, which it then does all or
  // nothing, as from a vector held to change.
  extend(std::static_pointer_cast<ValueVector>(Value::copy(other)));
}

void ValueVector::extend(const std::shared_ptr<ValueVector> &other) {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, "extend");
  if (other->_type->runtimeId != _type->runtimeId)
    throw TypeErrors::unexpectedType(Component, "extend", other->_type, _type);
  if (other.get() != this)
    ValueContainment::check(Component, "extend", this, other);
  const ValueVectorStoreSized *mine = _sized;
  const ValueVectorStoreSized *theirs = other->_sized;
  // Bytes of another codec would not decode here: re-encode them one by one.
  bool sameKind = (mine == nullptr) == (theirs == nullptr) &&
                  (mine == nullptr || mine->codec()->name() == theirs->codec()->name());
  if (sameKind) {
    _store->extend(other->_store);
    return;
  }
  uint64_t n = other->size();
  for (uint64_t i = 0; i < n; ++i)
    _store->append(other->at(i));
}

std::shared_ptr<Value> ValueVector::pop(uint64_t index) {
  if (const uint64_t size = _store->size(); index >= size)
    _refuseIndex("pop", index, size);
  return _store->pop(index);
}

void ValueVector::remove(const std::shared_ptr<Value const> &value) {
  auto found = index(value);
  if (!found)
    throw ContainerErrors::notInContainer(Component, "remove", value);
  pop(*found);
}

std::optional<uint64_t> ValueVector::index(const std::shared_ptr<Value const> &value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "index");
  value->checkType(Component, "index", _type->elementType.get());
  return _store->index(value);
}

uint64_t ValueVector::count(const std::shared_ptr<Value const> &value) const {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "count");
  value->checkType(Component, "count", _type->elementType.get());
  if (_sized)
    return _sized->count(value);
  if (const ValueVectorNumbers *kept = numbers())
    return kept->count(*value);
  uint64_t n = _store->size(), found = 0;
  for (uint64_t i = 0; i < n; ++i)
    if (value->equal(_store->at(i)))
      ++found;
  return found;
}

std::shared_ptr<const Value> ValueVector::front() const {
  _checkEmpty("front");
  return _store->at(0);
}

std::shared_ptr<const Value> ValueVector::back() const {
  _checkEmpty("back");
  return _store->at(_store->size() - 1);
}

std::shared_ptr<Value> ValueVector::front() {
  _checkEmpty("front");
  return _store->at(0);
}

std::shared_ptr<Value> ValueVector::back() {
  _checkEmpty("back");
  return _store->at(_store->size() - 1);
}

void ValueVector::exchange(uint64_t i, uint64_t j) {
  uint64_t n = _store->size();
  _checkIndex("exchange", i, n);
  _checkIndex("exchange", j, n);
  _store->exchange(i, j);
}

void ValueVector::clear() { _store->clear(); }

namespace {

// Runs grow, which asks for the memory of count elements: a failure to get it
// (too many bytes to ask for, or none left) is the error that names the count
// and the vector's type. The stores grow all or nothing, so the vector stays
// as it was.
template <class Grow>
void valueVectorGrow(const std::string &component, const char *context, uint64_t count, const Type &type,
                     Grow grow) {
  try {
    grow();
  } catch (const std::bad_alloc &) {
    throw ContainerErrors::sizePastMemory(component, context, count, type);
  } catch (const std::length_error &) {
    throw ContainerErrors::sizePastMemory(component, context, count, type);
  }
}

} // namespace

void ValueVector::resize(uint64_t size) {
  const uint64_t current = _store->size();
  if (size > current && !_sized) {
    // The caller asks for the slots and pays for them with its memory. What
    // each new default holds beyond its slot (a vec, a nested default) no
    // one asked for by count: that, in all, is bound as one default, before
    // any is made. A packed element is its slot.
    const uint64_t beyond = ValueDefaults::beyondSlot(*_type->elementType);
    if (beyond) {
      ValueDefaults::check(*_type->elementType, Component, "resize");
      uint64_t bytes = 0;
      if (__builtin_mul_overflow(size - current, beyond, &bytes))
        bytes = UINT64_MAX;
      ValueDefaults::Budget().take(*_type->elementType, size - current, bytes, Component, "resize");
    }
  }
  valueVectorGrow(Component, "resize", size, *_type, [&] { _store->resize(size); });
}

void ValueVector::reserve(uint64_t count) {
  valueVectorGrow(Component, "reserve", count, *_type, [&] { _store->reserve(count); });
}

void ValueVector::shrink_to_fit() { _store->shrink_to_fit(); }

uint64_t ValueVector::size() const { return _store->size(); }

bool ValueVector::empty() const { return _store->empty(); }

uint64_t ValueVector::capacity() const { return _store->capacity(); }

bool ValueVector::isAValidIndex(uint64_t index) const { return index < _store->size(); }

bool ValueVector::isAValidIndexForInsertion(uint64_t index) const {
  return _isAValidIndexForInsertion(index, _store->size());
}

} // namespace Tavik
