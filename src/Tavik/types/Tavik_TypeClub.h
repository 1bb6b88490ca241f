#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Type.h"
#include "Tavik_TypeName.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class TypeConcept;

// A named set of concepts chosen freely (code 31). Membership is direct, not
// inherited. The member map grows after creation, through the registry that
// owns the club; members enter neither the runtime id nor the texts. A club
// takes no lock: it must not gain members while another thread reads it.
class TypeClub final : public Type {
  struct Token {
    explicit Token() = default;
  };

public:
  TypeClub(Token, TypeName typeName, const UUId &runtimeId, std::string documentation,
           std::map<UUId, std::shared_ptr<TypeConcept>> members);

  static std::shared_ptr<TypeClub> make(TypeName typeName, const UUId &runtimeId, std::string documentation);
  static std::shared_ptr<TypeClub> cast(const std::shared_ptr<Type> &type);

  // Adds the concept under its runtime id; an id already present keeps its entry.
  void registerMembership(const std::shared_ptr<TypeConcept> &concept_);
  bool isMember(const std::shared_ptr<TypeConcept> &concept_) const;
  // In ascending runtime-id order.
  std::vector<std::shared_ptr<TypeConcept>> members() const;
  // A new club with a copy of the member map; the concepts are shared.
  std::shared_ptr<TypeClub> copy() const;

  const TypeName &typeName() const { return _typeName; }
  const std::string &documentation() const { return _documentation; }

  std::string representation() const override;
  std::string representationIn(const NameSpace &nameSpace) const override;
  std::string description() const override;
  std::string descriptionIn(const NameSpace &nameSpace) const override;

private:
  TypeName _typeName;
  std::string _documentation;
  std::map<UUId, std::shared_ptr<TypeConcept>> _members;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
