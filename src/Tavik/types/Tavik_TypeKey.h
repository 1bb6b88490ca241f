#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <memory>
#include <string>

namespace Tavik {

// The type of a key: the identity of an instance (code 29). Its element says
// which instances are acceptable: a concept, a club or any_concept.
class TypeKey final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeKey(Token, std::shared_ptr<Type> elementType);

  // Refuses a null element and one that is not an abstraction
  // (TypeErrors::expectedAbstractionType).
  static std::shared_ptr<TypeKey> make(std::shared_ptr<Type> elementType);
  static std::shared_ptr<TypeKey> cast(const std::shared_ptr<Type> &type);

  bool isConcept() const { return elementType->typeCode == TypeCode::Concept; }
  bool isClub() const { return elementType->typeCode == TypeCode::Club; }
  bool isAnyConcept() const { return elementType->typeCode == TypeCode::AnyConcept; }

  // key<element>
  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::shared_ptr<Type> elementType;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
