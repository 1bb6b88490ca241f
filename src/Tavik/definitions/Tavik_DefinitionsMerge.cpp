// Definitions as a whole: listing, merging, copying, extraction and digest.

#include "Tavik_Attachment.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_DefinitionsDifference.h"
#include "Tavik_DefinitionsHelper.h"
#include "Tavik_HashSHA1.h"
#include "Tavik_Lexicon.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeConceptDependency.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"

#include <algorithm>
#include <iterator>

namespace Tavik {

namespace {

// Takes the result of the null test rather than a pointer, so that registries and collectors can
// share it. The context names the public method in the error.
void requireOther(bool present, const std::string &context) {
  if (!present) {
    throw ContainerErrors::unexpectedNullValue(Definitions::Component, context);
  }
}

// std::set_intersection needs both inputs sorted by the same order, which two std::set of one type
// guarantee. {1, 2, 3} and {2, 3, 4} give {2, 3}.
std::set<UUId> intersection(const std::set<UUId> &a, const std::set<UUId> &b) {
  std::set<UUId> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
  return both;
}
} // namespace

// memberships is keyed by club, so its size counts the clubs that gained members and not the
// members gained: one existing club with three new members adds 1.
uint64_t Definitions::ExtendInfo::count() const {
  return conceptRuntimeIds.size() + clubRuntimeIds.size() + memberships.size() +
         enumerationRuntimeIds.size() + structureRuntimeIds.size() + attachmentRuntimeIds.size();
}

// The first membership of a club creates its set, and a repeated concept is absorbed by it.
void Definitions::ExtendInfo::registerMembership(const std::shared_ptr<TypeClub> &club,
                                                 const std::shared_ptr<TypeConcept> &concept_) {
  memberships[club->runtimeId].insert(concept_->runtimeId);
}

// The order is fixed by kind: concepts, clubs, enumerations, then structures. A type that refers
// to others can thus come after the concepts and clubs, but the order within a kind is that of the
// list it comes from.
std::vector<std::shared_ptr<Type>> Definitions::types() const {
  std::vector<std::shared_ptr<Type>> types;
  types.reserve(_concepts.entries.size() + _clubs.entries.size() + _enumerations.entries.size() +
                _structures.entries.size());
  for (auto &concept_ : concepts()) {
    types.push_back(std::move(concept_));
  }
  for (auto &club : clubs()) {
    types.push_back(std::move(club));
  }
  for (auto &enumeration : enumerations()) {
    types.push_back(std::move(enumeration));
  }
  for (auto &structure : structures()) {
    types.push_back(std::move(structure));
  }
  return types;
}

// Only ids present in both registries are compared; new ones are left to _checkNewNames. For types
// the comparison is isSameType, which looks at type code and runtime id and not at fields or
// members, whereas attachments are compared with equal. It changes nothing, so callers run it
// before their first write.
void Definitions::_checkCorruption(const std::string &context, const Definitions &other) const {
  for (const auto &runtimeId : intersection(typeRuntimeIds(), other.typeRuntimeIds())) {
    auto mine = checkType(runtimeId);
    auto theirs = other.checkType(runtimeId);
    if (!DefinitionsHelper::isSameType(mine, theirs)) {
      throw TypeErrors::conflictInDefinitions(Component, context, runtimeId, mine, theirs);
    }
  }
  for (const auto &runtimeId : intersection(attachmentRuntimeIds(), other.attachmentRuntimeIds())) {
    auto mine = _attachments.check(Component, "checkAttachment", runtimeId);
    auto theirs = other._attachments.check(Component, "checkAttachment", runtimeId);
    if (!mine->equal(theirs)) {
      throw TypeErrors::conflictInAttachmentDefinition(Component, context, runtimeId, mine, theirs);
    }
  }
}

void Definitions::_checkNewNames(const std::string &context, const Definitions &other) const {
  const auto known = typeRuntimeIds();
  auto checkTypes = [&](const auto &types, const std::string &kind) {
    for (const auto &type : types) {
      // A type already known by id is skipped, as its own name would otherwise be found taken. The
      // incoming names are checked against this registry, which is not changed between the checks.
      if (known.count(type->runtimeId) == 0) {
        _checkNameSpace(type->typeName().nameSpace(), context);
        _checkIdentifier(type->typeName(), context, kind);
        _checkTypeName(context, type->typeName(), [&](const Type &registered) {
          return DefinitionsDifference::ofTypes(registered, *type);
        });
      }
    }
  };
  checkTypes(other.concepts(), Lexicon::Concept);
  checkTypes(other.clubs(), Lexicon::Club);
  checkTypes(other.enumerations(), Lexicon::Enumeration);
  checkTypes(other.structures(), Lexicon::Structure);
  const auto knownAttachments = attachmentRuntimeIds();
  for (const auto &attachment : other.attachments()) {
    if (knownAttachments.count(attachment->runtimeId) == 0) {
      _checkNameSpace(attachment->typeName.nameSpace(), context);
      _checkIdentifier(attachment->typeName, context, Lexicon::Attachment);
      _checkAttachmentKeyTypeName(context, attachment->keyType, attachment->typeName);
    }
  }
}

Definitions::ExtendInfo Definitions::extend(const std::shared_ptr<Definitions const> &other) {
  const std::string context = "extend";
  requireOther(other != nullptr, context);
  // Both checks come before the first change, so a conflict they find leaves this registry as it
  // was. Moving a write above them would leave a half-merged registry behind on failure.
  _checkCorruption(context, *other);
  _checkNewNames(context, *other);
  ExtendInfo info;
  _concepts.extend(other->_concepts, info.conceptRuntimeIds);
  for (const auto &[runtimeId, club] : other->_clubs.entries) {
    if (!club) {
      continue;
    }
    // A club known to both sides is merged member by member. With own members {A, B} and incoming
    // {B, C}, only C is registered and reported; the club itself is not listed among the new ones.
    if (auto own = _clubs.query(runtimeId)) {
      for (const auto &member : club->members()) {
        if (!own->isMember(member)) {
          own->registerMembership(member);
          info.registerMembership(own, member);
        }
      }
    } else {
      // registerMembership changes a club object in place, so each registry needs its own. Storing
      // the other's pointer would let members added here later appear there too. Members that
      // arrive with a new club are not reported as memberships.
      _clubs.store(runtimeId, club->copy());
      info.clubRuntimeIds.insert(runtimeId);
    }
  }
  _enumerations.extend(other->_enumerations, info.enumerationRuntimeIds);
  _structures.extend(other->_structures, info.structureRuntimeIds);
  _attachments.extend(other->_attachments, info.attachmentRuntimeIds);
  return info;
}

std::set<UUId> Definitions::extendConcepts(const std::shared_ptr<Definitions const> &other) {
  const std::string context = "extendConcepts";
  requireOther(other != nullptr, context);
  _checkCorruption(context, *other);
  std::set<UUId> added;
  _concepts.extend(other->_concepts, added);
  // A parent may still be absent after the extension, so it is stored here and reported among the
  // added ids. One already held under that id is kept.
  for (const auto &concept_ : TypeConceptDependency::sort(other->_concepts.entries)) {
    const auto &parent = concept_->parent();
    if (parent && !_concepts.query(parent->runtimeId)) {
      _concepts.store(parent->runtimeId, parent);
      added.insert(parent->runtimeId);
    }
  }
  return added;
}

// Goes by runtime id alone within each kind: the members of a shared club are not compared. Null
// entries of the other registry are ignored, and a registry without entries is contained in any
// other.
bool Definitions::contains(const std::shared_ptr<Definitions const> &other) const {
  requireOther(other != nullptr, "contains");
  auto has = [](const auto &mine, const auto &theirs) {
    for (const auto &[runtimeId, entry] : theirs.entries) {
      if (entry && !mine.query(runtimeId)) {
        return false;
      }
    }
    return true;
  };
  return has(_concepts, other->_concepts) && has(_clubs, other->_clubs) &&
         has(_enumerations, other->_enumerations) && has(_structures, other->_structures) &&
         has(_attachments, other->_attachments);
}

std::shared_ptr<Definitions> Definitions::copy() const {
  auto copied = std::make_shared<Definitions>(Token());
  copied->_primitives = _primitives;
  copied->_concepts = _concepts;
  copied->_enumerations = _enumerations;
  copied->_structures = _structures;
  copied->_attachments = _attachments;
  // Clubs cannot be taken over by plain assignment like the other kinds, because extend adds
  // members to a club object in place and the change would show in both registries.
  for (const auto &[runtimeId, club] : _clubs.entries) {
    if (club) {
      copied->_clubs.store(runtimeId, club->copy());
    }
  }
  return copied;
}

std::shared_ptr<DefinitionsCollector> Definitions::collector() const {
  // shared_from_this needs a registry that is already owned by a shared_ptr; otherwise it throws
  // std::bad_weak_ptr.
  return DefinitionsCollector::make(shared_from_this());
}

std::shared_ptr<Definitions>
Definitions::extract(const std::shared_ptr<DefinitionsCollector> &collector) const {
  const std::string context = "extract";
  requireOther(collector != nullptr, context);
  // The test is for the same object, not for equal content: a collector made from a copy of this
  // registry is refused, even though its ids would be found here.
  if (collector->definitions().get() != this) {
    throw TypeErrors::collectorDefinitions(Component, context);
  }
  auto extracted = std::make_shared<Definitions>(Token());
  extracted->_primitives = _primitives;
  extracted->_concepts.insert(_concepts, collector->conceptRuntimeIds());
  for (const auto &runtimeId : collector->clubRuntimeIds()) {
    // An id that has no club in this registry raises std::out_of_range. The club is copied so that
    // later memberships stay within one registry.
    extracted->_clubs.store(runtimeId, DefinitionsHelper::at(_clubs.entries, runtimeId)->copy());
  }
  extracted->_enumerations.insert(_enumerations, collector->enumerationRuntimeIds());
  extracted->_structures.insert(_structures, collector->structureRuntimeIds());
  extracted->_attachments.insert(_attachments, collector->attachmentRuntimeIds());
  return extracted;
}

std::string Definitions::hexDigest() const {
  // Type and attachment ids are merged into one sorted set, so the digest does not depend on the
  // order in which entries were added. Only ids are hashed, and as each is 16 bytes long no
  // separator is needed between them.
  std::set<UUId> runtimeIds = typeRuntimeIds();
  runtimeIds.merge(attachmentRuntimeIds());
  // The same bytes a StreamHasher feeds for writeUUId: the 16 bytes as they are.
  auto hashing = HashSHA1::make();
  for (const auto &runtimeId : runtimeIds) {
    hashing->update(runtimeId.bytes().data(), runtimeId.bytes().size());
  }
  return hashing->hexDigest();
}

// Equality is that of the digests, so it means the same set of runtime ids; both digests are
// computed anew at each call.
bool Definitions::equal(const std::shared_ptr<Definitions const> &other) const {
  requireOther(other != nullptr, "equal");
  return hexDigest() == other->hexDigest();
}

} // namespace Tavik
