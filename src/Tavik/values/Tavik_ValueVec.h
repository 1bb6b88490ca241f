#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class NumericArray;
class TypeVec;
class ValueVector;

// The value of a vec type (code 17): a fixed count of numbers of one numeric
// kind, held unboxed by a NumericArray. Mutable: elements change through set
// or through the array; the count never does.
class ValueVec final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueVec(Token, std::shared_ptr<TypeVec> type, std::shared_ptr<NumericArray> array);

  // All elements zero.
  static std::shared_ptr<ValueVec> make(const std::shared_ptr<TypeVec> &type);
  // The value over an array read for it (see ValueReader): the array holds
  // the type's element count of its element kind.
  static std::shared_ptr<ValueVec> make(const std::shared_ptr<TypeVec> &type,
                                        std::shared_ptr<NumericArray> array);
  static std::shared_ptr<ValueVec> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueVec const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override;
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  std::shared_ptr<ValueVec> copy() const;
  uint64_t size() const;
  // A new scalar value per call; the errors are the array's ("Tavik.NumericArray").
  std::shared_ptr<Value> at(uint64_t index) const;
  void set(uint64_t index, const std::shared_ptr<Value const> &value);
  bool isAValidIndex(uint64_t index) const;
  // A new generic vector of the elements, in order.
  std::shared_ptr<ValueVector> toVector() const;
  // The value's own array, not a copy.
  const std::shared_ptr<NumericArray> &array() const;

private:
  std::shared_ptr<TypeVec> _type;
  std::shared_ptr<NumericArray> _array;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
