/*
 * Builds vec types, which are identified by a numeric element type and a size. make checks the
 * element, builds the matching vector type and hands both to the constructor, which takes the
 * depth from the element and the footprint from the size and the width of one number. All four
 * text methods return the same text, with the size as its last part.
 */
#include "Tavik_TypeVec.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeVector.h"

#include <utility>

namespace Tavik {

const std::string TypeVec::Component = "Tavik.TypeVec";

namespace {}

TypeVec::TypeVec(Token, std::shared_ptr<Type> elementType, uint64_t size,
                 std::shared_ptr<TypeVector> elementsType)
    : Type(TypeCode::Vec, TypeHasher::hashVec(elementType, size), elementType->depth + 1,
           Type::footprintOf(size, TypeHelper::numberWidth(elementType->typeCode))),
      elementType(std::move(elementType)), size(size), elementsType(std::move(elementsType)) {}

std::shared_ptr<TypeVec> TypeVec::make(std::shared_ptr<Type> elementType, uint64_t size) {
  TypeChecks::requireType(Component, "make", elementType);
  // The type code is read through the pointer, so the null check has to come first.
  if (!TypeHelper::isNumeric(elementType->typeCode)) {
    throw TypeErrors::notANumericType(Component, "make", elementType);
  }
  // Passes a copy of the pointer, since elementType is still needed for the vec itself.
  auto elementsType = TypeVector::make(elementType);
  return std::make_shared<TypeVec>(Token{}, std::move(elementType), size, std::move(elementsType));
}

std::shared_ptr<TypeVec> TypeVec::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeVec>(type, TypeCode::Vec, Component, Lexicon::Vec);
}

std::string TypeVec::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Vec + "<" + elementType->representationIn(nameSpace) + ", " + std::to_string(size) + ">";
}
std::string TypeVec::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeVec::description() const { return representationIn(NameSpace::Global()); }
std::string TypeVec::descriptionIn(const NameSpace &nameSpace) const { return representationIn(nameSpace); }

} // namespace Tavik
