#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class TypeVector;

// A vector of exactly size numbers of one numeric kind (code 17).
class TypeVec final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeVec(Token, std::shared_ptr<Type> elementType, uint64_t size, std::shared_ptr<TypeVector> elementsType);

  // Refuses a null or non-numeric element; any size is accepted.
  static std::shared_ptr<TypeVec> make(std::shared_ptr<Type> elementType, uint64_t size);
  static std::shared_ptr<TypeVec> cast(const std::shared_ptr<Type> &type);

  // vec<element, size>
  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::shared_ptr<Type> elementType;
  const uint64_t size;
  // vector<element>, built once by make.
  const std::shared_ptr<TypeVector> elementsType;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
