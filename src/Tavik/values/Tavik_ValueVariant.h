#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <memory>
#include <string>

namespace Tavik {

class TypeVariant;

// A box that always holds one value of one of its variant type's members.
// Mutable. Text, hash, equality and order are those of the held value; the
// variant types are never compared.
class ValueVariant final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueVariant(Token, std::shared_ptr<TypeVariant> type, std::shared_ptr<Value> value);
  ~ValueVariant() override;

  // Refuses a null value (ContainerErrors::unexpectedNullValue) and a value
  // whose type is not a member (TypeErrors::notAVariantMember), context "make".
  static std::shared_ptr<ValueVariant> make(const std::shared_ptr<TypeVariant> &type,
                                            std::shared_ptr<Value> value);
  static std::shared_ptr<ValueVariant> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueVariant const> cast(const std::shared_ptr<Value const> &value);

  const std::shared_ptr<TypeVariant> &typeVariant() const { return _type; }
  // A variant held const gives its value for reading only; one held to
  // change gives it to change.
  const std::shared_ptr<const Value> &unwrap() const { return _value; }
  std::shared_ptr<Value> unwrap() { return std::const_pointer_cast<Value>(_value); }
  // The checks of make, with context "wrap".
  void wrap(std::shared_ptr<Value> value);
  std::shared_ptr<ValueVariant> copy() const;

  TypeCode typeCode() const override { return TypeCode::Variant; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

private:
  std::shared_ptr<TypeVariant> _type;
  // Const, so that only unwrap() of a variant held to change gives the value
  // to change.
  std::shared_ptr<const Value> _value;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
