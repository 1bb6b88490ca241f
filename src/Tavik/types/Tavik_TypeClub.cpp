/*
 * Keeps a named set of concepts in a map keyed by runtime id. A club starts empty, grows through
 * registration, and can be duplicated with the members it has at that moment. Its texts come from
 * the type name alone, so they stay the same as members are added.
 */
#include "Tavik_TypeClub.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeConcept.h"

#include <utility>

namespace Tavik {

const std::string TypeClub::Component = "Tavik.TypeClub";

namespace {}

// Depth and footprint keep the base class defaults, so members never make a club deeper or larger.
TypeClub::TypeClub(Token, TypeName typeName, const UUId &runtimeId, std::string documentation,
                   std::map<UUId, std::shared_ptr<TypeConcept>> members)
    : Type(TypeCode::Club, runtimeId), _typeName(std::move(typeName)),
      _documentation(std::move(documentation)), _members(std::move(members)) {}

std::shared_ptr<TypeClub> TypeClub::make(TypeName typeName, const UUId &runtimeId,
                                         std::string documentation) {
  return std::make_shared<TypeClub>(Token{}, std::move(typeName), runtimeId, std::move(documentation),
                                    std::map<UUId, std::shared_ptr<TypeConcept>>{});
}

// Raises on a null type or another kind; the result shares ownership with the argument.
std::shared_ptr<TypeClub> TypeClub::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeClub>(type, TypeCode::Club, Component, Lexicon::Club);
}

void TypeClub::registerMembership(const std::shared_ptr<TypeConcept> &concept_) {
  TypeChecks::requireType(Component, "registerMembership", concept_);
  // emplace leaves an existing entry alone, so registering the same id twice is harmless and the
  // first object stays.
  _members.emplace(concept_->runtimeId, concept_);
}

bool TypeClub::isMember(const std::shared_ptr<TypeConcept> &concept_) const {
  // A null concept is simply no member. The lookup goes by runtime id, so another object with the
  // same id counts as well.
  return concept_ && _members.count(concept_->runtimeId) != 0;
}

std::vector<std::shared_ptr<TypeConcept>> TypeClub::members() const {
  std::vector<std::shared_ptr<TypeConcept>> result;
  result.reserve(_members.size());
  for (const auto &entry : _members) {
    result.push_back(entry.second);
  }
  return result;
}

std::shared_ptr<TypeClub> TypeClub::copy() const {
  // The copy keeps the same runtime id, so it still compares as the same type. Concepts registered
  // later in one club do not appear in the other.
  return std::make_shared<TypeClub>(Token{}, _typeName, runtimeId, _documentation, _members);
}

std::string TypeClub::representation() const { return _typeName.representation(); }
std::string TypeClub::representationIn(const NameSpace &nameSpace) const {
  return _typeName.representationIn(nameSpace);
}
std::string TypeClub::description() const { return _typeName.representation(); }
std::string TypeClub::descriptionIn(const NameSpace &nameSpace) const {
  return _typeName.representationIn(nameSpace);
}

} // namespace Tavik
