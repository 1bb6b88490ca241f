/*
 * Builds optional types: make checks the element and its depth, then the constructor computes the
 * runtime id and settles the facts.
 */
#include "Tavik_TypeOptional.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHasher.h"

#include <utility>

namespace Tavik {

const std::string TypeOptional::Component = "Tavik.TypeOptional";

namespace {}

// The id and the depth are taken from elementType before the member initialiser empties it.
TypeOptional::TypeOptional(Token, std::shared_ptr<Type> elementType)
    : Type(TypeCode::Optional, TypeHasher::hashOptional(elementType), elementType->depth + 1),
      elementType(std::move(elementType)) {
  // Runs once elementType is set, hence in the body rather than in the initialiser list.
  TypeFactsHelper::settle(*this);
}

std::shared_ptr<TypeOptional> TypeOptional::make(std::shared_ptr<Type> elementType) {
  // Comes first because the depth check on the next line dereferences the element.
  TypeChecks::refuseAbstraction(Component, elementType);
  Type::nestedDepth(Component, elementType->depth);
  return std::make_shared<TypeOptional>(Token{}, std::move(elementType));
}

// Hands the kind word to the shared check along with the expected code.
std::shared_ptr<TypeOptional> TypeOptional::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeOptional>(type, TypeCode::Optional, Component, Lexicon::Optional);
}

std::string TypeOptional::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Optional + "<" + elementType->representationIn(nameSpace) + ">";
}
std::string TypeOptional::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeOptional::description() const { return representationIn(NameSpace::Global()); }
std::string TypeOptional::descriptionIn(const NameSpace &nameSpace) const {
  return representationIn(nameSpace);
}

} // namespace Tavik
