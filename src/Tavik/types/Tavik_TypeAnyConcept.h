#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <memory>
#include <string>

namespace Tavik {

class TypeKey;

// The abstraction that stands for every concept (code 32); one per process.
class TypeAnyConcept final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeAnyConcept(Token, TypeName typeName, const UUId &runtimeId);

  // Safe under concurrent first use.
  static std::shared_ptr<TypeAnyConcept> Instance();
  // The one shared key<any_concept>.
  static std::shared_ptr<TypeKey> InstanceTypeKey();

  // All four texts are "any_concept".
  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

  const TypeName typeName;
};

} // namespace Tavik
