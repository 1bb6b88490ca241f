#pragma once

#include "Tavik_UUId.h"

#include <map>
#include <memory>

namespace Tavik {

class TypeClub;
class TypeConcept;
class TypeEnumeration;
class TypeStructure;

// The registry of one program's user types, found by runtime id. Readers hold
// it through a shared pointer to const.
//
// This is the part the type system reads; the registry's create operations
// (which check every definition before storing it) complete it. Until then
// insert() stores an already made type under its runtime id, unchecked.
class Definitions {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit Definitions(Token) {}

  static std::shared_ptr<Definitions> make();

  // Each raises TypeErrors::unregisteredRuntimeId (component "Tavik.Definitions")
  // for an id the registry does not hold; checkConcept answers
  // TypeConcept::Invalid() for the nil id.
  std::shared_ptr<TypeEnumeration> checkEnumeration(const UUId &runtimeId) const;
  std::shared_ptr<TypeStructure> checkStructure(const UUId &runtimeId) const;
  std::shared_ptr<TypeConcept> checkConcept(const UUId &runtimeId) const;
  std::shared_ptr<TypeClub> checkClub(const UUId &runtimeId) const;

  void insert(const std::shared_ptr<TypeEnumeration> &type);
  void insert(const std::shared_ptr<TypeStructure> &type);
  void insert(const std::shared_ptr<TypeConcept> &type);
  void insert(const std::shared_ptr<TypeClub> &type);

private:
  std::map<UUId, std::shared_ptr<TypeConcept>> _concepts;
  std::map<UUId, std::shared_ptr<TypeClub>> _clubs;
  std::map<UUId, std::shared_ptr<TypeEnumeration>> _enumerations;
  std::map<UUId, std::shared_ptr<TypeStructure>> _structures;
};

} // namespace Tavik
