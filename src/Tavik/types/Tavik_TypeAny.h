#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <memory>
#include <string>

namespace Tavik {

// The box that is empty or holds one value of any type (code 25); one per process.
class TypeAny final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeAny(Token, TypeName typeName, const UUId &runtimeId);

  // Safe under concurrent first use.
  static std::shared_ptr<TypeAny> Instance();

  // All four texts are "any".
  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const TypeName typeName;
};

} // namespace Tavik
