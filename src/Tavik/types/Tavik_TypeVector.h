#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <memory>
#include <string>

namespace Tavik {

class TypeTuple;

// An ordered list of elements of one type (code 21).
class TypeVector final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeVector(Token, std::shared_ptr<Type> elementType);

  // Refuses a null or abstraction (concept, club, any_concept) element.
  static std::shared_ptr<TypeVector> make(std::shared_ptr<Type> elementType);
  // The vector of a map's entries, made with the map: it nests one level
  // deeper than the map, and so may pass the bound that make keeps by one.
  static std::shared_ptr<TypeVector> makeItems(std::shared_ptr<TypeTuple> itemType);
  // The same object when the type is a vector, else TypeErrors::unexpectedType.
  static std::shared_ptr<TypeVector> cast(const std::shared_ptr<Type> &type);

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::shared_ptr<Type> elementType;

  // The one shared vector<any>, built on first use.
  static std::shared_ptr<TypeVector> Any();

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
