#include "Tavik_TypeFactsHelper.h"

#include "Tavik_Type.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMembersFirstHelper.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"

#include <algorithm>
#include <vector>

namespace Tavik {

namespace {

// The bits of Type::_facts; 0 is "not worked out yet".
constexpr uint64_t FactsKnown = 1;
constexpr uint64_t FactBlobId = 2;
constexpr uint64_t FactSized = 4;
constexpr uint64_t FactBool = 8;
constexpr uint64_t FactSetOrMap = 16;
constexpr int LevelsShift = 16;
constexpr int NodesShift = 32;

uint32_t levelsIn(uint64_t facts) { return uint32_t(facts >> LevelsShift) & TypeFactsHelper::MaxLevels; }
uint32_t nodesIn(uint64_t facts) { return uint32_t(facts >> NodesShift); }

// The member types that a type's facts depend on, null ones left out. A
// key's concept and a vec's or mat's numbers add nothing to any fact.
template <class Visit> void forEachFactsMember(const Type &type, Visit &&visit) {
  const auto one = [&](const std::shared_ptr<Type> &member) {
    if (member)
      visit(*member);
  };
  switch (type.typeCode) {
  case TypeCode::Optional: one(static_cast<const TypeOptional &>(type).elementType); return;
  case TypeCode::Vector: one(static_cast<const TypeVector &>(type).elementType); return;
  case TypeCode::Set: one(static_cast<const TypeSet &>(type).elementType); return;
  case TypeCode::XArray: one(static_cast<const TypeXArray &>(type).elementType); return;
  case TypeCode::Map:
    one(static_cast<const TypeMap &>(type).keyType);
    one(static_cast<const TypeMap &>(type).elementType);
    return;
  case TypeCode::Tuple:
    for (const auto &member : static_cast<const TypeTuple &>(type).types)
      one(member);
    return;
  case TypeCode::Variant:
    for (const auto &member : static_cast<const TypeVariant &>(type).types)
      one(member);
    return;
  case TypeCode::Structure:
    for (const auto &field : static_cast<const TypeStructure &>(type).fields())
      one(field->type());
    return;
  default: return;
  }
}

bool sizedKind(TypeCode code) {
  return (code >= TypeCode::Bool && code <= TypeCode::UUId) || code == TypeCode::Vec ||
         code == TypeCode::Mat || code == TypeCode::Enumeration || code == TypeCode::Tuple ||
         code == TypeCode::Structure;
}

// The facts of a type from those of its members, which known gives.
template <class Known> uint64_t factsFrom(const Type &type, Known &&known) {
  const TypeCode code = type.typeCode;
  const bool record = code == TypeCode::Tuple || code == TypeCode::Structure;
  uint64_t bits = FactsKnown;
  if (code == TypeCode::BlobId || code == TypeCode::Any)
    bits |= FactBlobId;
  if (code == TypeCode::Set || code == TypeCode::Map)
    bits |= FactSetOrMap;
  if (code == TypeCode::Bool)
    bits |= FactBool;
  if (sizedKind(code))
    bits |= FactSized;
  uint32_t deepest = 1; // a record without members still stands for a level
  uint64_t nodes = 1;
  forEachFactsMember(type, [&](const Type &member) {
    const uint64_t facts = known(member);
    switch (code) {
    case TypeCode::XArray: bits |= facts & (FactBlobId | FactSetOrMap); break;
    case TypeCode::Optional:
    case TypeCode::Vector:
    case TypeCode::Set:
    case TypeCode::Map: bits |= facts & FactBlobId; break;
    case TypeCode::Variant: bits |= facts & (FactBlobId | FactSetOrMap); break;
    case TypeCode::Tuple:
    case TypeCode::Structure:
      bits |= facts & (FactBlobId | FactSetOrMap | FactBool);
      if (!(facts & FactSized))
        bits &= ~FactSized;
      deepest = std::max(deepest, levelsIn(facts));
      nodes = std::min<uint64_t>(TypeFactsHelper::MaxNodes, nodes + nodesIn(facts));
      break;
    default: break;
    }
  });
  const uint64_t levels = record ? std::min<uint64_t>(TypeFactsHelper::MaxLevels, uint64_t(deepest) + 1) : 1;
  return bits | (levels << LevelsShift) | (nodes << NodesShift);
}

} // namespace

// Members first, each distinct object once, as TypeFormSizeHelper::size
// walks: a member met again is known by then.
uint64_t TypeFactsHelper::facts(const Type &type) {
  const auto known = [](const Type &t) { return t._facts.load(std::memory_order_relaxed); };
  if (const uint64_t facts = known(type))
    return facts;
  // The type's members are known as a rule (settle works them out as each
  // type is made): one step, without a stack.
  bool ready = true;
  forEachFactsMember(type, [&](const Type &member) { ready = ready && known(member) != 0; });
  if (ready) {
    const uint64_t facts = factsFrom(type, known);
    type._facts.store(facts, std::memory_order_relaxed);
    return facts;
  }
  TypeMembersFirstHelper::settle(
      type, known, [](const Type &t, const auto &f) { forEachFactsMember(t, f); },
      [&](const Type &t) { t._facts.store(factsFrom(t, known), std::memory_order_relaxed); });
  return known(type);
}

void TypeFactsHelper::settle(const Type &type) { facts(type); }

bool TypeFactsHelper::holdsBlobId(const Type &type) { return facts(type) & FactBlobId; }
bool TypeFactsHelper::isSized(const Type &type) { return facts(type) & FactSized; }
bool TypeFactsHelper::holdsBool(const Type &type) { return facts(type) & FactBool; }
bool TypeFactsHelper::usesSetOrMap(const Type &type) { return facts(type) & FactSetOrMap; }
uint32_t TypeFactsHelper::sizedLevels(const Type &type) { return levelsIn(facts(type)); }
uint32_t TypeFactsHelper::unfoldedNodes(const Type &type) { return nodesIn(facts(type)); }

} // namespace Tavik
