/*
 * Implements a matrix as one flat NumericArray plus the TypeMat that gives its shape. Two-index
 * access checks column and row and turns them into a position in the array. Linear access splits
 * its index into such a pair and then takes the same path, after turning away matrices without
 * rows, for which the split would divide by zero. Text is built element by element through at,
 * while hashing, equality, ordering and copying pass the whole array on to NumericArray.
 */
#include "Tavik_ValueMat.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_NumericArray.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueHelper.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVector.h"

#include <algorithm>

namespace Tavik {

const std::string ValueMat::Component = "Tavik.ValueMat";

namespace {

// The shared one of the same numeric kind as the matrix elements. Any other type code throws, with
// "make" as the context because the identity is built there.
std::shared_ptr<Value> oneOf(TypeCode code) {
  switch (code) {
  case TypeCode::UInt8: return ValueUInt8::One();
  case TypeCode::UInt16: return ValueUInt16::One();
  case TypeCode::UInt32: return ValueUInt32::One();
  case TypeCode::UInt64: return ValueUInt64::One();
  case TypeCode::Int8: return ValueInt8::One();
  case TypeCode::Int16: return ValueInt16::One();
  case TypeCode::Int32: return ValueInt32::One();
  case TypeCode::Int64: return ValueInt64::One();
  case TypeCode::Float: return ValueFloat::One();
  case TypeCode::Double: return ValueDouble::One();
  default: throw PanicErrors::unhandledTypeCode(ValueMat::Component, "make", code);
  }
}

} // namespace

// _type is declared before _elementTypeCode and so is initialised first; the element code must be
// read from _type, since the parameter has already been moved from. The type must not be null.
ValueMat::ValueMat(Token, std::shared_ptr<TypeMat> type, std::shared_ptr<NumericArray> array)
    : Value(TypeCode::Mat), _type(std::move(type)), _elementTypeCode(_type->elementType->typeCode),
      _array(std::move(array)) {}

std::shared_ptr<ValueMat> ValueMat::make(const std::shared_ptr<TypeMat> &type,
                                         std::shared_ptr<NumericArray> array) {
  return std::make_shared<ValueMat>(Token(), type, std::move(array));
}

std::shared_ptr<ValueMat> ValueMat::make(const std::shared_ptr<TypeMat> &type) {
  auto array = NumericArray::make(type->elementType, type->size());
  // The diagonal ends at the shorter side: 3 columns by 2 rows gives 2 ones, at i * (2 + 1), that
  // is at positions 0 and 3, which are (0, 0) and (1, 1). With no columns or no rows nothing is
  // set and no one is fetched.
  uint64_t diagonal = std::min(type->columns, type->rows);
  if (diagonal) {
    auto one = oneOf(type->elementType->typeCode);
    for (uint64_t i = 0; i < diagonal; ++i)
      array->set("ValueMat", i * (type->rows + 1), one);
  }
  return std::make_shared<ValueMat>(Token(), type, std::move(array));
}

std::shared_ptr<ValueMat> ValueMat::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueMat>(value, TypeCode::Mat, Component, Lexicon::Mat);
}

TypeCode ValueMat::typeCode() const { return TypeCode::Mat; }

std::shared_ptr<Type> ValueMat::type() const { return _type; }

void ValueMat::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

// Each column is one parenthesised group, so 2 columns by 3 rows read "[(a, b, c), (d, e, f)]".
// Without columns the text is "[]"; 2 columns without rows give "[(), ()]".
std::string ValueMat::representation() const {
  std::string text = "[";
  for (uint64_t column = 0; column < _type->columns; ++column) {
    if (column)
      text += ", ";
    text += "(";
    for (uint64_t row = 0; row < _type->rows; ++row) {
      if (row)
        text += ", ";
      text += at(column, row)->representation();
    }
    text += ")";
  }
  return text + "]";
}

std::string ValueMat::description() const {
  return StringHelper::typed(representation(), _type->representation());
}

// The name space plays no part: the text is the same as that of description.
std::string ValueMat::descriptionIn(const NameSpace &) const { return description(); }

// The type is not mixed in, so a 2 x 3 and a 3 x 2 matrix over the same numbers can share a hash;
// equal still tells them apart by type.
std::size_t ValueMat::hash() const { return _array->hash(); }

bool ValueMat::equal(const std::shared_ptr<Value const> &other) const {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, "equal");
  if (other.get() == this)
    return true;
  if (other->typeCode() != TypeCode::Mat)
    return false;
  // The unchecked cast relies on the type code test just above.
  auto mat = std::static_pointer_cast<ValueMat const>(other);
  if (mat->_type->runtimeId != _type->runtimeId)
    return false;
  return _array->equal("equal", mat->_array);
}

// The result is three-way, with 1 for the same place in the order. Type codes decide first, then
// the mat types, and only for types that rank the same do the elements count.
int ValueMat::compare(const std::shared_ptr<Value const> &other) const {
  if (!other)
    throw ContainerErrors::unexpectedNullValue(Component, "compare");
  if (other.get() == this)
    return 1;
  if (other->typeCode() != TypeCode::Mat)
    return ValueHelper::orderCodes(TypeCode::Mat, other->typeCode());
  auto mat = std::static_pointer_cast<ValueMat const>(other);
  int order = ValueHelper::orderTypes(*_type, *mat->_type);
  if (order != 1)
    return order;
  return _array->compare("compare", mat->_array);
}

// The type is shared, but the elements get an array of their own, so a later set on either matrix
// does not show in the other.
std::shared_ptr<ValueMat> ValueMat::copy() const {
  return std::make_shared<ValueMat>(Token(), _type, _array->copy());
}

uint64_t ValueMat::size() const { return _type->size(); }

uint64_t ValueMat::_index(uint64_t column, uint64_t row) const { return column * _type->rows + row; }

// Inverse of _index: with 3 rows, index 7 becomes column 2, row 1, and 2 * 3 + 1 is 7 again.
// Callers must rule out zero rows first, as both steps divide by the row count.
void ValueMat::_fromIndex(uint64_t index, uint64_t &column, uint64_t &row) const {
  column = index / _type->rows;
  row = index % _type->rows;
}

// Both indices are tested before they are combined, because a sum in range does not prove a valid
// pair: with 2 columns and 3 rows, (0, 4) would land on position 4, which is element (1, 1).
uint64_t ValueMat::_checkIndex(const std::string &context, uint64_t column, uint64_t row) const {
  if (!isAValidIndex(column, row))
    throw ContainerErrors::indexOutOfRange(Component, context, column, row);
  return _index(column, row);
}

void ValueMat::_checkType(const std::string &context, TypeCode typeCode) const {
  if (typeCode != _elementTypeCode)
    throw TypeErrors::unexpectedTypeCode(Component, context, typeCode, _elementTypeCode);
}

std::shared_ptr<Value> ValueMat::at(uint64_t column, uint64_t row) const {
  return _array->at("at", _checkIndex("at", column, row));
}

std::shared_ptr<Value> ValueMat::at(uint64_t index) const {
  // Without rows there is no element, and no column to split the index into.
  if (_type->rows == 0)
    throw ContainerErrors::indexOutOfRange(Component, "at", index);
  uint64_t column, row;
  _fromIndex(index, column, row);
  // The row is in range by construction, so an index past the end fails on its column: with 2
  // columns and 3 rows, index 6 becomes (2, 0), and the error names that pair, not the 6.
  return at(column, row);
}

// Null is refused first, then a wrong type, then a bad position, so the array is touched only once
// all three tests pass.
void ValueMat::set(uint64_t column, uint64_t row, const std::shared_ptr<Value const> &value) {
  if (!value)
    throw ContainerErrors::unexpectedNullValue(Component, "set");
  value->checkType(Component, "set", _type->elementType.get());
  _array->set("set", _checkIndex("set", column, row), value);
}

void ValueMat::set(uint64_t index, const std::shared_ptr<Value const> &value) {
  // Without rows each index is out of range, but null and wrongly typed values are still reported
  // first, in the order the two-index set keeps.
  if (_type->rows == 0) {
    if (!value)
      throw ContainerErrors::unexpectedNullValue(Component, "set");
    value->checkType(Component, "set", _type->elementType.get());
    throw ContainerErrors::indexOutOfRange(Component, "set", index);
  }
  uint64_t column, row;
  _fromIndex(index, column, row);
  set(column, row, value);
}

bool ValueMat::isAValidIndex(uint64_t index) const {
  // The row test must come first, since it guards the division. With 2 columns and 3 rows, 5 / 3
  // is 1 and valid, while 6 / 3 is 2 and not.
  return _type->rows != 0 && index / _type->rows < _type->columns;
}

bool ValueMat::isAValidIndex(uint64_t column, uint64_t row) const {
  return column < _type->columns && row < _type->rows;
}

std::shared_ptr<ValueVector> ValueMat::toVector() const {
  auto vector = ValueVector::make(_type->elementsType, false, StreamBinaryCodec::Instance());
  uint64_t n = size();
  vector->reserve(n);
  for (uint64_t i = 0; i < n; ++i)
    vector->append(at(i));
  return vector;
}

// This is the live storage, not a copy: a change made through it is a change of this matrix.
const std::shared_ptr<NumericArray> &ValueMat::array() const { return _array; }

} // namespace Tavik
