#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class NumericArray;
class TypeMat;
class ValueVector;

// The value of a mat type (code 18): columns x rows numbers of one numeric
// kind, column-major: element (column, row) sits at column * rows + row.
// Two-index operations take the column first. A linear index i stands for
// column i / rows and row i % rows; on a matrix without rows no linear index
// is valid.
class ValueMat final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueMat(Token, std::shared_ptr<TypeMat> type, std::shared_ptr<NumericArray> array);

  // The identity: ones on the main diagonal, zeros elsewhere.
  static std::shared_ptr<ValueMat> make(const std::shared_ptr<TypeMat> &type);
  // The value over an array read for it (see ValueReader): the array holds
  // the type's element count of its element kind.
  static std::shared_ptr<ValueMat> make(const std::shared_ptr<TypeMat> &type,
                                        std::shared_ptr<NumericArray> array);
  static std::shared_ptr<ValueMat> cast(const std::shared_ptr<Value> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  // The elements as they are (no identity).
  std::shared_ptr<ValueMat> copy() const;
  uint64_t size() const;
  std::shared_ptr<Value> at(uint64_t column, uint64_t row) const;
  std::shared_ptr<Value> at(uint64_t index) const;
  void set(uint64_t column, uint64_t row, const std::shared_ptr<Value const> &value);
  void set(uint64_t index, const std::shared_ptr<Value const> &value);
  bool isAValidIndex(uint64_t index) const;
  bool isAValidIndex(uint64_t column, uint64_t row) const;
  // A new generic vector of the elements, column by column.
  std::shared_ptr<ValueVector> toVector() const;
  const std::shared_ptr<NumericArray> &array() const;

private:
  uint64_t _index(uint64_t column, uint64_t row) const;
  void _fromIndex(uint64_t index, uint64_t &column, uint64_t &row) const;
  uint64_t _checkIndex(const std::string &context, uint64_t column, uint64_t row) const;
  void _checkType(const std::string &context, TypeCode typeCode) const;

  std::shared_ptr<TypeMat> _type;
  TypeCode _elementTypeCode;
  std::shared_ptr<NumericArray> _array;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
