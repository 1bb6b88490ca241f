/*
 * Builds vector types around one element type. make applies the checks and the depth bound, while
 * makeItems goes straight to the constructor, which adds one level to the element's depth. Any
 * goes through make once and then hands out the same object. The text methods all lead to
 * representationIn, which wraps the element's own text.
 */
#include "Tavik_TypeVector.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeTuple.h"

#include <utility>

namespace Tavik {

const std::string TypeVector::Component = "Tavik.TypeVector";

namespace {}

TypeVector::TypeVector(Token, std::shared_ptr<Type> elementType)
    : Type(TypeCode::Vector, TypeHasher::hashVector(elementType), elementType->depth + 1),
      elementType(std::move(elementType)) {
  TypeFactsHelper::settle(*this);
}

std::shared_ptr<TypeVector> TypeVector::make(std::shared_ptr<Type> elementType) {
  TypeChecks::refuseAbstraction(Component, elementType);
  // Reads the element's depth, so the check above must already have refused null.
  Type::nestedDepth(Component, elementType->depth);
  return std::make_shared<TypeVector>(Token{}, std::move(elementType));
}

// Nothing is checked here: itemType must not be null, as the constructor reads its depth.
std::shared_ptr<TypeVector> TypeVector::makeItems(std::shared_ptr<TypeTuple> itemType) {
  return std::make_shared<TypeVector>(Token{}, std::move(itemType));
}

std::shared_ptr<TypeVector> TypeVector::Any() {
  // Initialization of a function-local static runs once, even when several threads make the first
  // call together.
  static const std::shared_ptr<TypeVector> instance = make(TypeAny::Instance());
  return instance;
}

std::shared_ptr<TypeVector> TypeVector::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeVector>(type, TypeCode::Vector, Component, Lexicon::Vector);
}

std::string TypeVector::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Vector + "<" + elementType->representationIn(nameSpace) + ">";
}
std::string TypeVector::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeVector::description() const { return representationIn(NameSpace::Global()); }
std::string TypeVector::descriptionIn(const NameSpace &nameSpace) const {
  return representationIn(nameSpace);
}

} // namespace Tavik
