/*
 * Builds the one shared any type on first use and answers its four texts from its type name.
 */
#include "Tavik_TypeAny.h"

#include "Tavik_Lexicon.h"
#include "Tavik_TypeHasher.h"

#include <utility>

namespace Tavik {

TypeAny::TypeAny(Token, TypeName typeName, const UUId &runtimeId)
    : Type(TypeCode::Any, runtimeId), typeName(std::move(typeName)) {}

std::shared_ptr<TypeAny> TypeAny::Instance() {
  // A local static is initialized once, and threads arriving meanwhile wait for it, so all callers
  // share one object.
  static const std::shared_ptr<TypeAny> instance = [] {
    // The same word gives both name and runtime id, so changing it changes the id too.
    const std::string word = Lexicon::Any;
    return std::make_shared<TypeAny>(Token{}, TypeName(word), TypeHasher::hashPrimitive(word));
  }();
  return instance;
}

std::string TypeAny::representationIn(const NameSpace &nameSpace) const {
  return typeName.representationIn(nameSpace);
}
std::string TypeAny::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeAny::description() const { return representation(); }
std::string TypeAny::descriptionIn(const NameSpace &nameSpace) const { return representationIn(nameSpace); }

} // namespace Tavik
