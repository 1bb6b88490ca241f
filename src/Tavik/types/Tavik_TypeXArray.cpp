/*
 * Builds xarray types from an element type. make validates the element and its depth, creates the
 * vector type of the same element and passes both to the constructor, so elementType and
 * elementsType agree. The four text methods give one result, the element's text inside the xarray
 * name.
 */
#include "Tavik_TypeXArray.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeVector.h"

#include <utility>

namespace Tavik {

const std::string TypeXArray::Component = "Tavik.TypeXArray";

namespace {}

// The hash and depth are taken from the parameter before the member initializer moves it away.
TypeXArray::TypeXArray(Token, std::shared_ptr<Type> elementType, std::shared_ptr<TypeVector> elementsType)
    : Type(TypeCode::XArray, TypeHasher::hashXArray(elementType), elementType->depth + 1),
      elementType(std::move(elementType)), elementsType(std::move(elementsType)) {
  TypeFactsHelper::settle(*this);
}

std::shared_ptr<TypeXArray> TypeXArray::make(std::shared_ptr<Type> elementType) {
  TypeChecks::refuseAbstraction(Component, elementType);
  Type::nestedDepth(Component, elementType->depth);
  // Takes a copy of the pointer, because the next statement still needs elementType.
  auto elementsType = TypeVector::make(elementType);
  return std::make_shared<TypeXArray>(Token{}, std::move(elementType), std::move(elementsType));
}

std::shared_ptr<TypeXArray> TypeXArray::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeXArray>(type, TypeCode::XArray, Component, Lexicon::XArray);
}

std::string TypeXArray::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::XArray + "<" + elementType->representationIn(nameSpace) + ">";
}
std::string TypeXArray::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeXArray::description() const { return representationIn(NameSpace::Global()); }
std::string TypeXArray::descriptionIn(const NameSpace &nameSpace) const {
  return representationIn(nameSpace);
}

} // namespace Tavik
