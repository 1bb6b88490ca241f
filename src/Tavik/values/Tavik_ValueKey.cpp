/*
 * Builds instance keys and converts them between key types. Every path ends in a new ValueKey: the
 * make() overloads funnel into the three-argument one, which rejects null parts, and the
 * conversions go through withKeyType(), which swaps the key type and carries the concept and
 * instance id over unchanged. The conversions test membership first, by walking up from the key's
 * own concept, so a key can be widened to an ancestor or club and later narrowed back to its
 * concept. admits() applies a similar walk to parts that are not yet a key.
 */
#include "Tavik_ValueKey.h"

#include "Tavik_KeyErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_NameSpace.h"
#include "Tavik_StringHelper.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_ValueHelper.h"

#include <algorithm>

namespace Tavik {

const std::string ValueKey::Component = "Tavik.ValueKey";

namespace {

void requireNotNull(bool present) {
  if (!present) {
    throw ContainerErrors::unexpectedNullValue(ValueKey::Component, "make");
  }
}

} // namespace

ValueKey::ValueKey(Token, std::shared_ptr<TypeKey> typeKey, std::shared_ptr<TypeConcept> typeConcept,
                   const UUId &instanceId)
    : Value(TypeCode::Key), typeKey(std::move(typeKey)), typeConcept(std::move(typeConcept)),
      instanceId(instanceId) {}

std::shared_ptr<ValueKey> ValueKey::make(const std::shared_ptr<TypeKey> &typeKey) {
  return make(typeKey, TypeConcept::Invalid(), UUId());
}

std::shared_ptr<ValueKey> ValueKey::make(const std::shared_ptr<TypeKey> &typeKey, const UUId &instanceId) {
  // This has to come before isConcept(), which dereferences the key type; the check in the
  // three-argument make() would run too late.
  requireNotNull(typeKey != nullptr);
  if (!typeKey->isConcept()) {
    throw KeyErrors::keyTypeIsNotAConcept(Component, "make", typeKey->elementType);
  }
  return make(typeKey, TypeConcept::cast(typeKey->elementType), instanceId);
}

std::shared_ptr<ValueKey> ValueKey::make(const std::shared_ptr<TypeKey> &typeKey,
                                         const std::shared_ptr<TypeConcept> &typeConcept,
                                         const UUId &instanceId) {
  requireNotNull(typeKey && typeConcept);
  return std::make_shared<ValueKey>(Token(), typeKey, typeConcept, instanceId);
}

std::shared_ptr<ValueKey> ValueKey::cast(const std::shared_ptr<Value> &value) {
  return ValueHelper::cast<ValueKey>(value, TypeCode::Key, Component, Lexicon::Key);
}

std::shared_ptr<ValueKey const> ValueKey::cast(const std::shared_ptr<Value const> &value) {
  return ValueHelper::cast<ValueKey>(value, TypeCode::Key, Component, Lexicon::Key);
}

std::shared_ptr<Type> ValueKey::type() const { return typeKey; }

void ValueKey::checkType(const std::string &component, const std::string &context, Type *expected) const {
  ValueHelper::checkCodeAndId(this, component, context, expected);
}

std::string ValueKey::representation() const { return instanceId.uuidString(); }

std::string ValueKey::descriptionIn(const NameSpace &nameSpace) const {
  return detailTypeRepresentationIn(nameSpace);
}

std::size_t ValueKey::hash() const {
  return Value::combineHash(instanceId.hash(), typeConcept->runtimeId.hash());
}

bool ValueKey::equal(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::equalPrelude(this, other, Component)) {
    return *decided;
  }
  // The cast is unchecked, so it relies on the prelude having settled every case in which other is
  // not a ValueKey.
  const auto &that = static_cast<const ValueKey &>(*other);
  return instanceId == that.instanceId && typeConcept->runtimeId == that.typeConcept->runtimeId;
}

int ValueKey::compare(const std::shared_ptr<Value const> &other) const {
  if (auto decided = ValueHelper::comparePrelude(this, other, Component)) {
    return *decided;
  }
  const auto &that = static_cast<const ValueKey &>(*other);
  int byId = instanceId.compare(that.instanceId);
  // compare answers 0 for below, 1 for equal and 2 for above, so only a 1 from the instance ids
  // lets the concept decide. Ids that compare as 0 or 2 are returned as they are.
  return byId != 1 ? byId : typeConcept->runtimeId.compare(that.typeConcept->runtimeId);
}

std::string ValueKey::detailRepresentation() const {
  return StringHelper::typed(representation(), detailTypeRepresentation());
}

std::string ValueKey::detailTypeRepresentation() const { return detailText(false, nullptr); }

std::string ValueKey::detailTypeRepresentationIn(const NameSpace &nameSpace) const {
  return detailText(true, &nameSpace);
}

std::string ValueKey::detailText(bool relative, const NameSpace *nameSpace) const {
  auto text = [&](const Type &type) {
    return relative ? type.representationIn(*nameSpace) : type.representation();
  };
  const Type &element = *typeKey->elementType;
  std::string result = Lexicon::Key + "<" + text(element) + ">";
  // Comparing addresses settles the common case cheaply; the runtime ids catch two type objects
  // that stand for the same concept. A key of concept B seen through key<A> prints as key<A>(B),
  // and through key<B> as plain key<B>.
  bool ownConcept =
      typeKey->isConcept() && (&element == typeConcept.get() || element.runtimeId == typeConcept->runtimeId);
  if (!ownConcept) {
    result += "(" + text(*typeConcept) + ")";
  }
  return result;
}

// Does no check of its own: callers must have made sure that the concept fits keyType, or pass a
// type that takes every concept.
std::shared_ptr<ValueKey> ValueKey::withKeyType(std::shared_ptr<TypeKey> keyType) const {
  return std::make_shared<ValueKey>(Token(), std::move(keyType), typeConcept, instanceId);
}

// The parent is that of the key type's element, not of the key's own concept. With A above B above
// C, a key of concept C seen through key<B> moves to key<A>. Club and any_concept views have no
// parent.
bool ValueKey::hasParentKey() const {
  return typeKey->isConcept() && TypeConcept::cast(typeKey->elementType)->parent() != nullptr;
}

std::shared_ptr<ValueKey> ValueKey::toParentKey() const {
  if (!hasParentKey()) {
    throw TypeErrors::conceptWithoutParent(Component, typeConcept);
  }
  return withKeyType(TypeKey::make(TypeConcept::cast(typeKey->elementType)->parent()));
}

std::shared_ptr<ValueKey> ValueKey::toConceptKey() const { return withKeyType(TypeKey::make(typeConcept)); }

bool ValueKey::admits(const TypeKey &keyType, const std::shared_ptr<TypeConcept> &typeConcept,
                      const UUId &instanceId) {
  if (!typeConcept) {
    return false;
  }
  // An unregistered concept is accepted only together with the nil id, whatever the key type; with
  // a real instance id it is refused before the key type is looked at.
  if (!typeConcept->runtimeId.isValid()) {
    return !instanceId.isValid();
  }
  if (keyType.isConcept()) {
    return typeConcept->isMember(TypeConcept::cast(keyType.elementType));
  }
  if (keyType.isClub()) {
    const auto club = TypeClub::cast(keyType.elementType);
    // Climbs from the concept to its root, so a concept counts when it or an ancestor is in the
    // club; parent() returning null ends the walk.
    for (std::shared_ptr<TypeConcept> concept_ = typeConcept; concept_; concept_ = concept_->parent()) {
      if (club->isMember(concept_)) {
        return true;
      }
    }
    return false;
  }
  return true;
}

std::shared_ptr<ValueKey> ValueKey::toClubKey(const std::shared_ptr<TypeClub> &club) const {
  if (!club) {
    throw ContainerErrors::unexpectedNullValue(Component, "toClubKey");
  }
  for (std::shared_ptr<TypeConcept> concept_ = typeConcept; concept_; concept_ = concept_->parent()) {
    if (club->isMember(concept_)) {
      return withKeyType(TypeKey::make(club));
    }
  }
  throw TypeErrors::notAClubMember(Component, club, typeConcept);
}

std::shared_ptr<ValueKey> ValueKey::toAnyConcept() const {
  return withKeyType(TypeKey::make(TypeAnyConcept::Instance()));
}

bool ValueKey::isMember(const std::shared_ptr<TypeConcept> &target) const {
  if (!target) {
    throw ContainerErrors::unexpectedNullValue(Component, "isMember");
  }
  return typeConcept->isMember(target);
}

std::shared_ptr<ValueKey> ValueKey::toMemberKey(const std::shared_ptr<TypeConcept> &target) const {
  if (!isMember(target)) {
    throw TypeErrors::notAConceptDescendant(Component, typeConcept, target);
  }
  return withKeyType(TypeKey::make(target));
}

std::shared_ptr<ValueKey> ValueKey::toKey(const std::shared_ptr<TypeKey> &keyType) const {
  if (!keyType) {
    throw ContainerErrors::unexpectedNullValue(Component, "toKey");
  }
  // The order matters: any_concept and club are taken out first, so that what remains can be cast
  // to a concept.
  if (keyType->isAnyConcept()) {
    return toAnyConcept();
  }
  if (keyType->isClub()) {
    return toClubKey(TypeClub::cast(keyType->elementType));
  }
  return toMemberKey(TypeConcept::cast(keyType->elementType));
}

std::vector<std::shared_ptr<ValueKey>> ValueKey::keys(const std::shared_ptr<ValueKey> &key) {
  if (!key) {
    throw ContainerErrors::unexpectedNullValue(Component, "keys");
  }
  std::vector<std::shared_ptr<ValueKey>> result{key};
  // Each step replaces the key type by its parent until none is left, which collects the keys from
  // the bottom up; the reverse below puts the root first. With A above B above C, key<C> yields
  // key<A>, key<B>, key<C>. A club or any_concept key yields just itself.
  for (std::shared_ptr<ValueKey> current = key; current->hasParentKey();) {
    current = current->toParentKey();
    result.push_back(current);
  }
  std::reverse(result.begin(), result.end());
  return result;
}

} // namespace Tavik
