#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <memory>
#include <string>

namespace Tavik {

// A box that holds one value of its element type or nothing (code 20).
class TypeOptional final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeOptional(Token, std::shared_ptr<Type> elementType);

  // Refuses a null or abstraction (concept, club, any_concept) element.
  static std::shared_ptr<TypeOptional> make(std::shared_ptr<Type> elementType);
  // The same object when the type is a optional, else TypeErrors::unexpectedType.
  static std::shared_ptr<TypeOptional> cast(const std::shared_ptr<Type> &type);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::shared_ptr<Type> elementType;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
