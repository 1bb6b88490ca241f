#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <memory>
#include <string>

namespace Tavik {

// A box holding one value of any type, or nothing (nil). Mutable. The box
// shares the held value with whoever put it in or unwrapped it.
class ValueAny final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueAny(Token, std::shared_ptr<Value> value);
  ~ValueAny() override;

  // A null value makes a nil box; the value is not checked.
  static std::shared_ptr<ValueAny> make(std::shared_ptr<Value> value);
  static std::shared_ptr<ValueAny> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueAny const> cast(const std::shared_ptr<Value const> &value);

  bool isNil() const { return !_value; }
  // ContainerErrors::unwrapEmpty (context "unwrap") when nil. A box held
  // const gives its content for reading only; one held to change gives it
  // to change.
  const std::shared_ptr<const Value> &unwrap() const;
  std::shared_ptr<Value> unwrap();
  // Null raises ContainerErrors::unexpectedNullValue (context "wrap").
  void wrap(std::shared_ptr<Value> value);
  void clear() { _value.reset(); }
  std::shared_ptr<ValueAny> copy() const;

  TypeCode typeCode() const override { return TypeCode::Any; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  // nil, or Any(<held representation>)
  std::string representation() const override;
  // <held description or nil>:any
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  // By the types of the boxes, nil first, then by the held types, then the values.
  int compare(const std::shared_ptr<Value const> &other) const override;

private:
  // Const, so that only unwrap() of a box held to change gives the content
  // to change.
  std::shared_ptr<const Value> _value;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
