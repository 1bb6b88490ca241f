#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <memory>
#include <string>

namespace Tavik {

class TypeVector;

// A set of distinct elements of one type (code 22).
class TypeSet final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeSet(Token, std::shared_ptr<Type> elementType, std::shared_ptr<TypeVector> elementsType);

  // Refuses a null or abstraction (concept, club, any_concept) element.
  static std::shared_ptr<TypeSet> make(std::shared_ptr<Type> elementType);
  // The same object when the type is a set, else TypeErrors::unexpectedType.
  static std::shared_ptr<TypeSet> cast(const std::shared_ptr<Type> &type);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::shared_ptr<Type> elementType;
  // vector<element>, built once by make.
  const std::shared_ptr<TypeVector> elementsType;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
