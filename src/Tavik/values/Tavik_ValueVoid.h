#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <memory>
#include <string>

namespace Tavik {

// The one void value of the process.
class ValueVoid final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit ValueVoid(Token) : Value(TypeCode::Void) {}

  static std::shared_ptr<ValueVoid> Instance();
  // Decides by identity: only Instance() itself passes.
  static std::shared_ptr<ValueVoid> cast(const std::shared_ptr<Value> &value);

  TypeCode typeCode() const override { return TypeCode::Void; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  // The hash of the void type's runtime id.
  std::size_t hash() const override;
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
