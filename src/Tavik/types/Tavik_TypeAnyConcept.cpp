/*
 * Holds the single any_concept type and the single key type over it, both built on first use, and
 * answers the four texts from the type name.
 */
#include "Tavik_TypeAnyConcept.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeKey.h"

#include <utility>

namespace Tavik {

TypeAnyConcept::TypeAnyConcept(Token, TypeName typeName, const UUId &runtimeId)
    : Type(TypeCode::AnyConcept, runtimeId), typeName(std::move(typeName)) {}

std::shared_ptr<TypeAnyConcept> TypeAnyConcept::Instance() {
  static const std::shared_ptr<TypeAnyConcept> instance = [] {
    // This word is both the name and the input of the runtime id, so the two change together.
    const std::string word = Lexicon::AnyConcept;
    return std::make_shared<TypeAnyConcept>(Token{}, TypeName(word), TypeHasher::hashPrimitive(word));
  }();
  return instance;
}

std::shared_ptr<TypeKey> TypeAnyConcept::InstanceTypeKey() {
  // Calling Instance() here builds the concept first when needed, so the two accessors may be
  // called in either order. Later calls return the same key without making another.
  static const std::shared_ptr<TypeKey> instance = TypeKey::make(Instance());
  return instance;
}

std::string TypeAnyConcept::representationIn(const NameSpace &nameSpace) const {
  return typeName.representationIn(nameSpace);
}
std::string TypeAnyConcept::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeAnyConcept::description() const { return representation(); }
std::string TypeAnyConcept::descriptionIn(const NameSpace &nameSpace) const {
  return representationIn(nameSpace);
}

} // namespace Tavik
