/*
 * Pairs a vec type with a numeric array and hands nearly all element work, from text and hash to
 * reads and writes, to that array. The type supplies the size, the type part of descriptions and
 * the first test when two values are compared. Both are set at construction and never replaced
 * here, so a change made through set shows in every holder of the same value or array, while copy
 * gives a separate array.
 */
#include "Tavik_ValueVec.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_NumericArray.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueVector.h"

namespace Tavik {

const std::string ValueVec::Component = "Tavik.ValueVec";

ValueVec::ValueVec(Token, std::shared_ptr<TypeVec> type, std::shared_ptr<NumericArray> array)
    : Value(TypeCode::Vec), _type(std::move(type)), _array(std::move(array)) {}

// The array is taken without a check and must already match the type: size() answers from the
// type, while at, set and toVector go by the array.
std::shared_ptr<ValueVec> ValueVec::make(const std::shared_ptr<TypeVec> &type,
                                         std::shared_ptr<NumericArray> array) {
  return std::make_shared<ValueVec>(Token(), type, std::move(array));
}

std::shared_ptr<ValueVec> ValueVec::make(const std::shared_ptr<TypeVec> &type) {
  return std::make_shared<ValueVec>(Token(), type, NumericArray::make(type->elementType, type->size));
}

std::shared_ptr<ValueVec> ValueVec::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueVec>(value, TypeCode::Vec, Component, Lexicon::Vec);
}

std::shared_ptr<ValueVec const> ValueVec::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueVec>(value, TypeCode::Vec, Component, Lexicon::Vec);
}

TypeCode ValueVec::typeCode() const { return TypeCode::Vec; }

std::shared_ptr<Type> ValueVec::type() const { return _type; }

void ValueVec::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueVec::representation() const { return _array->representation("Vec.representation"); }

std::string ValueVec::description() const {
  return StringHelper::typed(_array->representation("Vec.description"), _type->description());
}

std::string ValueVec::descriptionIn(const NameSpace &nameSpace) const {
  return StringHelper::typed(_array->representation("Vec.descriptionIn"), _type->descriptionIn(nameSpace));
}

// The type is not mixed in, so vecs of different types can share a hash; equal tells them apart.
std::size_t ValueVec::hash() const { return _array->hash(); }

bool ValueVec::equal(const std::shared_ptr<Value const> &other) const {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, "equal");
  // The same object is equal to itself before any element is looked at, whatever numbers it holds.
  if (other.get() == this)
    return true;
  if (other->typeCode() != TypeCode::Vec)
    return false;
  auto vec = std::static_pointer_cast<ValueVec const>(other);
  if (vec->_type->runtimeId != _type->runtimeId)
    return false;
  return _array->equal("equal", vec->_array);
}

// Answers 0 for before, 1 for equal and 2 for after, so 1 is the only result that lets the next
// test run: type code, then type, then elements.
int ValueVec::compare(const std::shared_ptr<Value const> &other) const {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, "compare");
  if (other.get() == this)
    return 1;
  if (other->typeCode() != TypeCode::Vec)
    return ValueHelper::orderCodes(TypeCode::Vec, other->typeCode());
  auto vec = std::static_pointer_cast<ValueVec const>(other);
  int order = ValueHelper::orderTypes(*_type, *vec->_type);
  if (order != 1)
    return order;
  return _array->compare("compare", vec->_array);
}

std::shared_ptr<ValueVec> ValueVec::copy() const {
  return std::make_shared<ValueVec>(Token(), _type, _array->copy());
}

uint64_t ValueVec::size() const { return _type->size; }

std::shared_ptr<Value> ValueVec::at(uint64_t index) const { return _array->at("at", index); }

void ValueVec::set(uint64_t index, const std::shared_ptr<Value const> &value) {
  _array->set("set", index, value);
}

bool ValueVec::isAValidIndex(uint64_t index) const { return _array->isAValidIndex("isAValidIndex", index); }

std::shared_ptr<ValueVector> ValueVec::toVector() const {
  // With pack false the vector is generic, so the codec goes unused and the elements are stored as
  // value objects.
  auto vector = ValueVector::make(_type->elementsType, false, StreamBinaryCodec::Instance());
  uint64_t n = _array->size("toVector");
  vector->reserve(n);
  // Each at(i) makes a scalar that append checks against the vector's element type, so
  // elementsType must be a vector type over this vec's element kind.
  for (uint64_t i = 0; i < n; ++i)
    vector->append(at(i));
  return vector;
}

const std::shared_ptr<NumericArray> &ValueVec::array() const { return _array; }

} // namespace Tavik
