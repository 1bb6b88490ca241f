#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <memory>
#include <string>

namespace Tavik {

class TypeVector;

// Elements of one type at positions named by UUIds, in position order (code 24).
class TypeXArray final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeXArray(Token, std::shared_ptr<Type> elementType, std::shared_ptr<TypeVector> elementsType);

  // Refuses a null or abstraction (concept, club, any_concept) element.
  static std::shared_ptr<TypeXArray> make(std::shared_ptr<Type> elementType);
  // The same object when the type is a xarray, else TypeErrors::unexpectedType.
  static std::shared_ptr<TypeXArray> cast(const std::shared_ptr<Type> &type);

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
