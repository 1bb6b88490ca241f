#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <memory>
#include <string>

namespace Tavik {

class TypeOptional;

// A box holding one value of its element type, or nothing (nil). Mutable. The
// box shares the held value with whoever put it in or unwrapped it.
class ValueOptional final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueOptional(Token, std::shared_ptr<TypeOptional> type, std::shared_ptr<Value> value);
  ~ValueOptional() override;

  static std::shared_ptr<ValueOptional> make(const std::shared_ptr<TypeOptional> &type);
  // A null value makes a nil optional; the value is not checked: callers pass
  // a value of the element type.
  static std::shared_ptr<ValueOptional> make(const std::shared_ptr<TypeOptional> &type,
                                             std::shared_ptr<Value> value);
  static std::shared_ptr<ValueOptional> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueOptional const> cast(const std::shared_ptr<Value const> &value);

  const std::shared_ptr<TypeOptional> &typeOptional() const { return _type; }
  bool isNil() const { return !_value; }
  // ContainerErrors::unwrapEmpty (context "unwrap") when nil. An optional
  // held const gives its content for reading only; one held to change gives
  // it to change (a change through it is a change of this optional).
  const std::shared_ptr<const Value> &unwrap() const;
  std::shared_ptr<Value> unwrap();
  // Refuses null, then a value that does not fit the element type (context "wrap").
  void wrap(std::shared_ptr<Value> value);
  void clear() { _value.reset(); }
  std::shared_ptr<ValueOptional> copy() const;

  TypeCode typeCode() const override { return TypeCode::Optional; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  // nil, or Optional(<held representation>)
  std::string representation() const override;
  // nil, or Optional(<held text>):<optional type>, the held text being its
  // description when the element type is compound, else its representation.
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  // By the held values alone: nil optionals of different types are equal.
  bool equal(const std::shared_ptr<Value const> &other) const override;
  // By the optional types first, so nil optionals of different types differ.
  int compare(const std::shared_ptr<Value const> &other) const override;

private:
  std::string text(const std::string &held, const std::string &typeText) const;

  std::shared_ptr<TypeOptional> _type;
  // Const, so that only unwrap() of an optional held to change gives the
  // content to change.
  std::shared_ptr<const Value> _value;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
