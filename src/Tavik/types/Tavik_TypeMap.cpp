/*
 * Builds map types together with the tuple, vector and set types derived from their key and
 * element. Control runs from make, which checks both types and their depth and then creates the
 * derived types, to the constructor, which computes the runtime id and settles the facts of the
 * finished object. The derived types do not enter the id, which depends on the key and element
 * types alone.
 */
#include "Tavik_TypeMap.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVector.h"

#include <algorithm>
#include <utility>

namespace Tavik {

const std::string TypeMap::Component = "Tavik.TypeMap";

namespace {}

// The deeper side decides the depth: a key of depth 1 and an element of depth 3 give a map of
// depth 4. Both pointers are read for the base before the member initialisers move them away.
TypeMap::TypeMap(Token, std::shared_ptr<Type> keyType, std::shared_ptr<Type> elementType,
                 std::shared_ptr<TypeTuple> itemType, std::shared_ptr<TypeVector> itemsType,
                 std::shared_ptr<TypeSet> keysType, std::shared_ptr<TypeVector> valuesType)
    : Type(TypeCode::Map, TypeHasher::hashMap(keyType, elementType),
           std::max(keyType->depth, elementType->depth) + 1),
      keyType(std::move(keyType)), elementType(std::move(elementType)), itemType(std::move(itemType)),
      itemsType(std::move(itemsType)), keysType(std::move(keysType)), valuesType(std::move(valuesType)) {
  // Placed in the body because the members are set only by then.
  TypeFactsHelper::settle(*this);
}

std::shared_ptr<TypeMap> TypeMap::make(std::shared_ptr<Type> keyType, std::shared_ptr<Type> elementType) {
  // Both checks must precede the next statement, which dereferences the two pointers.
  TypeChecks::refuseAbstraction(Component, keyType);
  TypeChecks::refuseAbstraction(Component, elementType);
  Type::nestedDepth(Component, std::max(keyType->depth, elementType->depth));
  // The derived types are made from keyType and elementType while these still hold their pointers.
  // The moves wait for the final call, as a moved-from shared_ptr is null.
  auto itemType = TypeTuple::make({keyType, elementType});
  auto itemsType = TypeVector::makeItems(itemType);
  auto keysType = TypeSet::make(keyType);
  auto valuesType = TypeVector::make(elementType);
  return std::make_shared<TypeMap>(Token{}, std::move(keyType), std::move(elementType), std::move(itemType),
                                   std::move(itemsType), std::move(keysType), std::move(valuesType));
}

std::shared_ptr<TypeMap> TypeMap::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeMap>(type, TypeCode::Map, Component, Lexicon::Map);
}

// Looks one level down only: map<string, int32> qualifies, map<string, vector<int32>> does not.
bool TypeMap::isPrimitive() const {
  return TypeHelper::isPrimitive(keyType->typeCode) && TypeHelper::isPrimitive(elementType->typeCode);
}

std::string TypeMap::representationIn(const NameSpace &nameSpace) const {
  return Lexicon::Map + "<" + keyType->representationIn(nameSpace) + ", " +
         elementType->representationIn(nameSpace) + ">";
}
std::string TypeMap::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeMap::description() const { return representationIn(NameSpace::Global()); }
std::string TypeMap::descriptionIn(const NameSpace &nameSpace) const { return representationIn(nameSpace); }

} // namespace Tavik
