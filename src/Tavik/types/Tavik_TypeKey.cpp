/*
 * Builds the key type over a concept, a club or any_concept. Outside callers go through make,
 * because the constructor asks for the private Token, and so the element is checked before its id
 * and depth are read.
 */
#include "Tavik_TypeKey.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeHasher.h"

#include <utility>

namespace Tavik {

const std::string TypeKey::Component = "Tavik.TypeKey";

namespace {}

// The base is initialised before the members, so the hash and the depth still read a filled
// elementType; the move comes last.
TypeKey::TypeKey(Token, std::shared_ptr<Type> elementType)
    : Type(TypeCode::Key, TypeHasher::hashKey(elementType), elementType->depth + 1),
      elementType(std::move(elementType)) {}

std::shared_ptr<TypeKey> TypeKey::make(std::shared_ptr<Type> elementType) {
  TypeChecks::requireType(Component, "make", elementType);
  // Needs the null check above, since it reads the element's code. A key over int32, for example,
  // is refused here.
  if (!TypeHelper::isAbstraction(elementType->typeCode)) {
    throw TypeErrors::expectedAbstractionType(Component, "make", elementType);
  }
  return std::make_shared<TypeKey>(Token{}, std::move(elementType));
}

std::shared_ptr<TypeKey> TypeKey::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeKey>(type, TypeCode::Key, Component, Lexicon::Key);
}

std::string TypeKey::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Key + "<" + elementType->representationIn(nameSpace) + ">";
}
std::string TypeKey::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeKey::description() const { return representationIn(NameSpace::Global()); }
std::string TypeKey::descriptionIn(const NameSpace &nameSpace) const { return representationIn(nameSpace); }

} // namespace Tavik
