#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class TypeVector;

// A matrix of columns x rows numbers of one numeric kind (code 18).
class TypeMat final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeMat(Token, std::shared_ptr<Type> elementType, uint64_t columns, uint64_t rows,
          std::shared_ptr<TypeVector> elementsType);

  // Refuses a null or non-numeric element, and dimensions whose element count,
  // or whose byte count at the element's width, does not fit in 64 bits
  // (TypeErrors::matSizeOverflow), so that size() and every encoded size of
  // the type are exact.
  static std::shared_ptr<TypeMat> make(std::shared_ptr<Type> elementType, uint64_t columns, uint64_t rows);
  static std::shared_ptr<TypeMat> cast(const std::shared_ptr<Type> &type);

  // columns x rows.
  uint64_t size() const { return columns * rows; }

  // mat<element, columns, rows>
  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const std::shared_ptr<Type> elementType;
  const uint64_t columns;
  const uint64_t rows;
  // vector<element>, built once by make.
  const std::shared_ptr<TypeVector> elementsType;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
