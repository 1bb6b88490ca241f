/*
 * Builds tuple types from an ordered list of member types. Both make overloads end in the list
 * form, which checks the members and the nesting before the constructor derives the hash, depth
 * and footprint from them. The Token parameter, whose type is private, keeps outside code on that
 * path. The other text methods all return what representationIn builds.
 */
#include "Tavik_TypeTuple.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHasher.h"

#include <utility>

namespace Tavik {

const std::string TypeTuple::Component = "Tavik.TypeTuple";

namespace {}

// The base class is initialized first, so the hash, depth and footprint are read from the
// parameter before it is moved into the member.
TypeTuple::TypeTuple(Token, std::vector<std::shared_ptr<Type>> types)
    : Type(TypeCode::Tuple, TypeHasher::hashTuple(types), TypeChecks::deepest(types) + 1,
           TypeChecks::footprintSum(types)),
      types(std::move(types)) {
  TypeFactsHelper::settle(*this);
}

std::shared_ptr<TypeTuple> TypeTuple::make(std::vector<std::shared_ptr<Type>> types) {
  for (const auto &member : types) {
    TypeChecks::refuseAbstraction(Component, member);
  }
  Type::nestedDepth(Component, TypeChecks::deepest(types));
  return std::make_shared<TypeTuple>(Token{}, std::move(types));
}

// A count of 0 gives the empty tuple without looking at type, so even a null type passes then.
std::shared_ptr<TypeTuple> TypeTuple::make(const std::shared_ptr<Type> &type, uint64_t count) {
  if (count > 0) {
    // Checked once here, so that a refused type never costs count copies.
    TypeChecks::refuseAbstraction(Component, type);
  }
  return make(std::vector<std::shared_ptr<Type>>(count, type));
}

std::shared_ptr<TypeTuple> TypeTuple::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeTuple>(type, TypeCode::Tuple, Component, Lexicon::Tuple);
}

std::string TypeTuple::representationIn(const NameSpace &nameSpace) const {
  std::vector<std::string> texts;
  texts.reserve(types.size());
  for (const auto &member : types) {
    texts.push_back(member->representationIn(nameSpace));
  }
  return Lexicon::Tuple + "<" + StringHelper::join(texts, ", ") + ">";
}
std::string TypeTuple::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeTuple::description() const { return representationIn(NameSpace::Global()); }
std::string TypeTuple::descriptionIn(const NameSpace &nameSpace) const { return representationIn(nameSpace); }

} // namespace Tavik
