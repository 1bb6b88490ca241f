#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class TypeEnumeration;
class TypeEnumerationCase;

// One case of one enumeration type, immutable. Equality and order rest on the
// type's runtime id and the case's name, never on object identity or on the
// case's position: values of one type order by the bytes of their names.
class ValueEnumeration final : public Value {
  struct Token {
    explicit Token() = default;
  };

public:
  ValueEnumeration(Token, std::shared_ptr<TypeEnumeration> typeEnumeration,
                   std::shared_ptr<TypeEnumerationCase> enumerationCase);

  // The case as given, not checked against the type.
  static std::shared_ptr<ValueEnumeration> make(const std::shared_ptr<TypeEnumeration> &type,
                                                const std::shared_ptr<TypeEnumerationCase> &enumerationCase);
  // Unknown names and indexes raise the type's check errors (context
  // "Tavik.EnumerationCase.make").
  static std::shared_ptr<ValueEnumeration> make(const std::shared_ptr<TypeEnumeration> &type,
                                                const std::string &name);
  static std::shared_ptr<ValueEnumeration> make(const std::shared_ptr<TypeEnumeration> &type, uint8_t index);
  // The first case; a type without cases raises std::out_of_range.
  static std::shared_ptr<ValueEnumeration> make(const std::shared_ptr<TypeEnumeration> &type);
  static std::shared_ptr<ValueEnumeration> cast(const std::shared_ptr<Value> &value);
  static std::shared_ptr<ValueEnumeration const> cast(const std::shared_ptr<Value const> &value);

  TypeCode typeCode() const override { return TypeCode::Enumeration; }
  std::shared_ptr<Type> type() const override;
  void checkType(const std::string &component, const std::string &context, Type *expected) const override;
  // .name
  std::string representation() const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;
  std::size_t hash() const override { return _hash; }
  bool equal(const std::shared_ptr<Value const> &other) const override;
  int compare(const std::shared_ptr<Value const> &other) const override;

  const std::shared_ptr<TypeEnumeration> typeEnumeration;
  const std::shared_ptr<TypeEnumerationCase> enumerationCase;

private:
  // Computed at construction: enumeration values are shared across threads.
  const uint64_t _hash;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
