/*
 * Builds and describes types whose values hold one of several member types. The factory refuses
 * empty, oversized and repeating member lists before it constructs the object, so the constructor
 * can compute hash and depth without checks of its own. Members keep their declared order, which
 * index lookups and texts follow, while a second list holds them ordered by type code.
 */
#include "Tavik_TypeVariant.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeHasher.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace Tavik {

const std::string TypeVariant::Component = "Tavik.TypeVariant";

namespace {

// Member positions are handed out as uint8_t: 256 members give indexes 0 to 255, the whole range
// of that type.
constexpr uint64_t MaxMembers = 256;

bool same(const std::shared_ptr<Type> &a, const std::shared_ptr<Type> &b) {
  return a == b || (a && b && a->typeCode == b->typeCode && a->runtimeId == b->runtimeId);
}

} // namespace

// The base class reads the parameter before it is moved into the member of the same name. The
// second list must copy this->types, as the parameter is moved from by then.
TypeVariant::TypeVariant(Token, std::vector<std::shared_ptr<Type>> types)
    : Type(TypeCode::Variant, TypeHasher::hashVariant(types), TypeChecks::deepest(types) + 1),
      types(std::move(types)), _decoderTypes(this->types) {
  // Stable, so members with equal type codes, such as two structures, stay in declared order.
  std::stable_sort(_decoderTypes.begin(), _decoderTypes.end(),
                   [](const std::shared_ptr<Type> &a, const std::shared_ptr<Type> &b) {
                     return static_cast<uint8_t>(a->typeCode) < static_cast<uint8_t>(b->typeCode);
                   });
}

std::shared_ptr<TypeVariant> TypeVariant::make(std::vector<std::shared_ptr<Type>> types) {
  if (types.empty()) {
    throw TypeErrors::emptyVariantTypes(Component);
  }
  if (types.size() > MaxMembers) {
    throw TypeErrors::tooManyVariantTypes(Component, types.size());
  }
  std::unordered_set<std::string> seen;
  for (const auto &member : types) {
    TypeChecks::refuseAbstraction(Component, member);
    // Duplicates are found by description text, whereas index compares type code and runtime id.
    if (!seen.insert(member->description()).second) {
      throw TypeErrors::duplicateVariantType(Component, "make", member);
    }
  }
  // Runs while types still holds the members; the next line moves them away.
  Type::nestedDepth(Component, TypeChecks::deepest(types));
  return std::make_shared<TypeVariant>(Token{}, std::move(types));
}

std::shared_ptr<TypeVariant> TypeVariant::cast(const std::shared_ptr<Type> &type) {
  return TypeChecks::cast<TypeVariant>(type, TypeCode::Variant, Component, Lexicon::Variant);
}

bool TypeVariant::isMember(const std::shared_ptr<Type> &type) const { return index(type).has_value(); }

std::optional<uint8_t> TypeVariant::index(const std::shared_ptr<Type> &type) const {
  for (size_t i = 0; i < types.size(); ++i) {
    if (same(types[i], type)) {
      return static_cast<uint8_t>(i);
    }
  }
  return std::nullopt;
}

std::vector<std::string> TypeVariant::memberTexts(const NameSpace &nameSpace) const {
  std::vector<std::string> texts;
  texts.reserve(types.size());
  for (const auto &member : types) {
    texts.push_back(member->representationIn(nameSpace));
  }
  return texts;
}

std::string TypeVariant::representationIn(const NameSpace &nameSpace) const {
  return StringHelper::join(memberTexts(nameSpace), "|");
}

std::string TypeVariant::descriptionIn(const NameSpace &nameSpace) const {
  return Lexicon::Variant + "<" + StringHelper::join(memberTexts(nameSpace), ", ") + ">";
}

std::string TypeVariant::representation() const { return representationIn(NameSpace::Global()); }
std::string TypeVariant::description() const { return descriptionIn(NameSpace::Global()); }

} // namespace Tavik
