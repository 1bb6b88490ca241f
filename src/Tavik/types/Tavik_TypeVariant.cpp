/*
 * Builds variant types and finds a type's position among their members. make refuses an unusable
 * list before the constructor runs, so index can rely on each position fitting its one-byte
 * result. The constructor keeps two orders of the same members: types as given, which sets the
 * index, and a copy sorted by type code. make tells members apart by description, while index
 * matches them by type code and runtime id.
 */
#include "Tavik_TypeVariant.h"

#include "Tavik_Lexicon.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeChecks.h"
#include "Tavik_TypeFactsHelper.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeTextDigest.h"

#include <algorithm>
#include <utility>

namespace Tavik {

const std::string TypeVariant::Component = "Tavik.TypeVariant";

namespace {

constexpr uint64_t MaxMembers = 256;
constexpr uint64_t TypeVariantMaxComparedText = uint64_t(1) << 20;

// The null test guards the reads that follow it; two nulls are equal by the first comparison
// alone.
bool same(const std::shared_ptr<Type> &a, const std::shared_ptr<Type> &b) {
  return a == b || (a && b && a->typeCode == b->typeCode && a->runtimeId == b->runtimeId);
}

} // namespace

// _decoderTypes is copied from this->types because the parameter of the same name has already been
// moved from. This relies on types being declared before _decoderTypes in the class. The footprint
// is that of the first member alone.
TypeVariant::TypeVariant(Token, std::vector<std::shared_ptr<Type>> types)
    : Type(TypeCode::Variant, TypeHasher::hashVariant(types), TypeChecks::deepest(types) + 1,
           types.empty() || !types[0] ? Type::SlotBytes : types[0]->footprint),
      types(std::move(types)), _decoderTypes(this->types) {
  std::stable_sort(_decoderTypes.begin(), _decoderTypes.end(),
                   [](const std::shared_ptr<Type> &a, const std::shared_ptr<Type> &b) {
                     return static_cast<uint8_t>(a->typeCode) < static_cast<uint8_t>(b->typeCode);
                   });
  TypeFactsHelper::settle(*this);
}

std::shared_ptr<TypeVariant> TypeVariant::make(std::vector<std::shared_ptr<Type>> types) {
  if (types.empty()) {
    throw TypeErrors::emptyVariantTypes(Component);
  }
  if (types.size() > MaxMembers) {
    throw TypeErrors::tooManyVariantTypes(Component, types.size());
  }
  // Members are told apart by their descriptions, compared through digests:
  // the texts themselves double in length with each level of a variant whose
  // members share a sub-member. Texts of a modest length are compared whole.
  std::vector<TypeTextDigest::Digest> seen;
  seen.reserve(types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    const auto &member = types[i];
    TypeChecks::refuseAbstraction(Component, member);
    const TypeTextDigest::Digest digest = TypeTextDigest::description(*member);
    // Each member is compared with those before it, so the error names the later of two equal
    // members; 256 members need at most 32640 digest comparisons.
    for (size_t j = 0; j < i; ++j) {
      // Above a length of 1048576 equal digests alone decide. Up to it the descriptions are
      // compared too, so two different texts with the same digest are not taken for duplicates.
      if (seen[j] == digest &&
          (digest.length > TypeVariantMaxComparedText || types[j]->description() == member->description())) {
        throw TypeErrors::duplicateVariantType(Component, "make", member);
      }
    }
    seen.push_back(digest);
  }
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
      // The cast loses nothing: make allows 256 members, so the last position is 255.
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
