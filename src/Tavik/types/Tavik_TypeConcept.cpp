/*
 * Represents a named concept with an optional parent, so that concepts form chains from the
 * specific to the general. Membership is answered by climbing that chain, and the texts come from
 * the type name alone.
 */
#include "Tavik_TypeConcept.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"

#include <utility>

namespace Tavik {

const std::string TypeConcept::Component = "Tavik.TypeConcept";

namespace {}

// The parent is held by shared ownership, so a concept keeps its whole chain of ancestors alive. A
// null parent makes it a root.
TypeConcept::TypeConcept(Token, TypeName typeName, const UUId &runtimeId, std::shared_ptr<TypeConcept> parent,
                         std::string documentation)
    : Type(TypeCode::Concept, runtimeId), _typeName(std::move(typeName)), _parent(std::move(parent)),
      _documentation(std::move(documentation)) {}

std::shared_ptr<TypeConcept> TypeConcept::make(TypeName typeName, const UUId &runtimeId,
                                               std::shared_ptr<TypeConcept> parent,
                                               std::string documentation) {
  return std::make_shared<TypeConcept>(Token{}, std::move(typeName), runtimeId, std::move(parent),
                                       std::move(documentation));
}

// One shared placeholder without a parent, built on first use under a default-constructed id.
std::shared_ptr<TypeConcept> TypeConcept::Invalid() {
  static const std::shared_ptr<TypeConcept> instance =
      make(TypeName("Invalid"), UUId(), nullptr, "The invalid concept for default initialization.");
  return instance;
}

// Refuses null and any other kind by raising, so the result is never null.
std::shared_ptr<TypeConcept> TypeConcept::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeConcept>(type, TypeCode::Concept, Component, Lexicon::Concept);
}

// A concept is a member of itself and of each ancestor, not of its descendants. With A the parent
// of B and B the parent of C, C asked about A visits C, B, then A and answers true; A asked about
// C answers false.
bool TypeConcept::isMember(const std::shared_ptr<TypeConcept> &other) const {
  if (!other) {
    return false;
  }
  for (const TypeConcept *concept_ = this; concept_ != nullptr; concept_ = concept_->_parent.get()) {
    // Ids are compared rather than addresses, so a separate object for the same concept matches.
    if (concept_->runtimeId == other->runtimeId) {
      return true;
    }
  }
  return false;
}

std::string TypeConcept::representation() const { return _typeName.representation(); }
std::string TypeConcept::representationIn(const NameSpace &nameSpace) const {
  return _typeName.representationIn(nameSpace);
}
std::string TypeConcept::description() const { return _typeName.representation(); }
std::string TypeConcept::descriptionIn(const NameSpace &nameSpace) const {
  return _typeName.representationIn(nameSpace);
}

} // namespace Tavik
