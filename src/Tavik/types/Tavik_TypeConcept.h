#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <memory>
#include <string>

namespace Tavik {

// A named abstraction that classifies keyed instances and may refine one
// parent concept (code 30). Immutable; it owns its parent, so every ancestor
// lives as long as any descendant. Concepts are compared by runtime id only.
class TypeConcept final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeConcept(Token, TypeName typeName, const UUId &runtimeId, std::shared_ptr<TypeConcept> parent,
              std::string documentation);

  // Checks nothing: the registry computes the id and vouches for the parent.
  static std::shared_ptr<TypeConcept> make(TypeName typeName, const UUId &runtimeId,
                                           std::shared_ptr<TypeConcept> parent, std::string documentation);
  // "Invalid" in the global namespace, nil id, no parent; the concept of an invalid key.
  static std::shared_ptr<TypeConcept> Invalid();
  static std::shared_ptr<TypeConcept> cast(const std::shared_ptr<Type> &type);

  const TypeName &typeName() const { return _typeName; }
  const std::shared_ptr<TypeConcept> &parent() const { return _parent; }
  const std::string &documentation() const { return _documentation; }

  // True when other is this concept or one of its ancestors.
  bool isMember(const std::shared_ptr<TypeConcept> &other) const;

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

private:
  TypeName _typeName;
  std::shared_ptr<TypeConcept> _parent;
  std::string _documentation;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
