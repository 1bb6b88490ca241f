/*
 * Builds the set type over one element type, together with the vector type over the same element.
 * Construction goes through make, which checks the element before the constructor derives hash and
 * depth from it. All four texts come from representationIn.
 */
#include "Tavik_TypeSet.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeVector.h"

#include <utility>

namespace Tavik {

const std::string TypeSet::Component = "Tavik.TypeSet";

namespace {}

// The base is initialized before the members, so hash and depth are taken from the parameter
// before it is moved away.
TypeSet::TypeSet(Token, std::shared_ptr<Type> elementType, std::shared_ptr<TypeVector> elementsType)
    : Type(TypeCode::Set, TypeHasher::hashSet(elementType), elementType->depth + 1),
      elementType(std::move(elementType)), elementsType(std::move(elementsType)) {
  TypeFactsHelper::settle(*this);
}

std::shared_ptr<TypeSet> TypeSet::make(std::shared_ptr<Type> elementType) {
  // Must come first: it refuses null, and the next line dereferences the element.
  TypeChecks::refuseAbstraction(Component, elementType);
  Type::nestedDepth(Component, elementType->depth);
  // Passes a copy, as elementType is still needed below.
  auto elementsType = TypeVector::make(elementType);
  return std::make_shared<TypeSet>(Token{}, std::move(elementType), std::move(elementsType));
}

std::shared_ptr<TypeSet> TypeSet::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeSet>(type, TypeCode::Set, Component, Lexicon::Set);
}

std::string TypeSet::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Set + "<" + elementType->representationIn(nameSpace) + ">";
}
std::string TypeSet::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeSet::description() const { return representationIn(NameSpace::Global()); }
std::string TypeSet::descriptionIn(const NameSpace &nameSpace) const { return representationIn(nameSpace); }

} // namespace Tavik
