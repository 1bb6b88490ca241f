/*
 * Holds the registry of types and attachments, each kind in a collection keyed by runtime id. The
 * query methods return null for an unknown id, while the check methods raise an error that names
 * the component and the calling context. make fills in the primitives; any, any_concept and the
 * invalid concept are kept in no collection and are handled by explicit tests in the lookups.
 * CollectionAttachment keeps its entries, an id index and a name index together, and store is
 * where all three change.
 */
#include "Tavik_Definitions.h"

#include "Tavik_Attachment.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Lexicon.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeConceptDependency.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeStructureDependency.h"

namespace Tavik {

const std::string Definitions::Component = "Tavik.Definitions";

namespace {

// A slot may hold null, since storing a null entry empties it without removing its id, so such ids
// are skipped. The map is walked in ascending order, which makes the end of the set the right hint
// for each insertion.
template <class T> std::set<UUId> idsOf(const std::map<UUId, std::shared_ptr<T>> &entries) {
  std::set<UUId> ids;
  for (const auto &[runtimeId, entry] : entries) {
    if (entry) {
      ids.insert(ids.end(), runtimeId);
    }
  }
  return ids;
}

// The list follows ascending runtime ids, not the order of registration. Null slots are left out,
// so it can be shorter than the map.
template <class T> std::vector<std::shared_ptr<T>> listOf(const std::map<UUId, std::shared_ptr<T>> &entries) {
  std::vector<std::shared_ptr<T>> list;
  list.reserve(entries.size());
  for (const auto &[runtimeId, entry] : entries) {
    if (entry) {
      list.push_back(entry);
    }
  }
  return list;
}

template <class T>
void addPrimitive(CollectionType<TypePrimitive> &primitives, const std::shared_ptr<T> &type) {
  primitives.store(type->runtimeId, type);
}
} // namespace

const TypeName &DefinitionsCollectionDetail::typeNameOf(const TypePrimitive &entry) { return entry.typeName; }
const TypeName &DefinitionsCollectionDetail::typeNameOf(const Attachment &entry) { return entry.typeName; }

// CollectionAttachment

std::shared_ptr<Attachment> CollectionAttachment::query(const UUId &runtimeId) const {
  auto found = _byId.find(runtimeId);
  return found == _byId.end() ? nullptr : found->second;
}

// Turns a null from query into an error. The caller passes its own component and context, so the
// error points to the caller and not to the collection.
std::shared_ptr<Attachment> CollectionAttachment::check(const std::string &component,
                                                        const std::string &context,
                                                        const UUId &runtimeId) const {
  auto entry = query(runtimeId);
  if (!entry) {
    throw TypeErrors::unregisteredRuntimeId(component, context, runtimeId, label);
  }
  return entry;
}

// The reverse of check: it raises when the id is already taken and names the attachment that holds
// it.
void CollectionAttachment::checkRuntimeId(const std::string &component, const std::string &context,
                                          const UUId &runtimeId, const std::string &kind) const {
  auto found = _byId.find(runtimeId);
  if (found != _byId.end()) {
    throw TypeErrors::alreadyDefinedRuntimeId(component, context, kind, runtimeId,
                                              found->second->typeName.representation());
  }
}

// Entries already present win over those of other. With ids 1 here and 1, 2 in other, only 2 is
// stored and reported. added is not cleared first, so one set can gather ids over several calls.
void CollectionAttachment::extend(const CollectionAttachment &other, std::set<UUId> &added) {
  for (const auto &[runtimeId, entry] : other.entries) {
    if (entry && !query(runtimeId)) {
      store(runtimeId, entry);
      added.insert(runtimeId);
    }
  }
}

// Unlike extend, it does not ask whether an id is taken, so an entry from other replaces the one
// held here.
void CollectionAttachment::insert(const CollectionAttachment &other, const std::set<UUId> &runtimeIds) {
  for (const auto &runtimeId : runtimeIds) {
    store(runtimeId, DefinitionsHelper::at(other.entries, runtimeId));
  }
}

// Storing null withdraws the attachment: it leaves both indexes, while its id stays in entries
// with an empty slot. Storing over an existing entry replaces it in all three.
void CollectionAttachment::store(const UUId &runtimeId, std::shared_ptr<Attachment> entry) {
  auto &slot = entries[runtimeId];
  if (slot) {
    // The old entry must leave the name index while slot still points to it. Several attachments
    // can share a name, so the pointer decides which one goes; without this step queryByTypeName
    // would go on returning the replaced one.
    auto [first, last] = _names.equal_range(slot->typeName);
    for (auto it = first; it != last; ++it) {
      if (it->second == slot) {
        _names.erase(it);
        // The erased iterator is no longer valid, so the loop must not advance it.
        break;
      }
    }
  }
  if (entry) {
    _names.emplace(entry->typeName, entry);
    _byId[runtimeId] = entry;
  } else {
    _byId.erase(runtimeId);
  }
  // Comes last because the move empties entry, which both indexes copy from above.
  slot = std::move(entry);
}

// One name can give several attachments, since different key or document types lead to different
// ids. An unknown name gives an empty list.
std::vector<std::shared_ptr<Attachment>>
CollectionAttachment::queryByTypeName(const TypeName &typeName) const {
  std::vector<std::shared_ptr<Attachment>> found;
  auto [first, last] = _names.equal_range(typeName);
  for (auto it = first; it != last; ++it) {
    found.push_back(it->second);
  }
  return found;
}

// Definitions

Definitions::Definitions(Token)
    : _primitives("TypePrimitive"), _concepts("TypeConcept"), _clubs("TypeClub"),
      _enumerations("TypeEnumeration"), _structures("TypeStructure"), _attachments("Attachment") {}

// Each primitive is filed under its own runtime id, so a new registry knows the primitives before
// anything else is registered. A primitive left out here would not be found by queryType,
// queryTypes or queryPrimitive.
std::shared_ptr<Definitions> Definitions::make() {
  auto definitions = std::make_shared<Definitions>(Token());
  auto &primitives = definitions->_primitives;
  addPrimitive(primitives, TypeVoid::Instance());
  addPrimitive(primitives, TypeBool::Instance());
  addPrimitive(primitives, TypeUInt8::Instance());
  addPrimitive(primitives, TypeUInt16::Instance());
  addPrimitive(primitives, TypeUInt32::Instance());
  addPrimitive(primitives, TypeUInt64::Instance());
  addPrimitive(primitives, TypeInt8::Instance());
  addPrimitive(primitives, TypeInt16::Instance());
  addPrimitive(primitives, TypeInt32::Instance());
  addPrimitive(primitives, TypeInt64::Instance());
  addPrimitive(primitives, TypeFloat::Instance());
  addPrimitive(primitives, TypeDouble::Instance());
  addPrimitive(primitives, TypeBlobId::Instance());
  addPrimitive(primitives, TypeCommitId::Instance());
  addPrimitive(primitives, TypeUUId::Instance());
  addPrimitive(primitives, TypeString::Instance());
  addPrimitive(primitives, TypeBlob::Instance());
  return definitions;
}

// Tries the collections one after another and returns the first match. any_concept, the invalid
// concept and any are compared by id, because no collection holds them. Attachments are not types
// and are not searched, so an attachment's id gives null.
std::shared_ptr<Type> Definitions::queryType(const UUId &runtimeId) const {
  if (auto concept_ = _concepts.query(runtimeId)) {
    return concept_;
  }
  if (runtimeId == TypeAnyConcept::Instance()->runtimeId) {
    return TypeAnyConcept::Instance();
  }
  if (runtimeId == TypeConcept::Invalid()->runtimeId) {
    return TypeConcept::Invalid();
  }
  if (auto club = _clubs.query(runtimeId)) {
    return club;
  }
  if (auto enumeration = _enumerations.query(runtimeId)) {
    return enumeration;
  }
  if (auto structure = _structures.query(runtimeId)) {
    return structure;
  }
  if (auto primitive = _primitives.query(runtimeId)) {
    return primitive;
  }
  if (runtimeId == TypeAny::Instance()->runtimeId) {
    return TypeAny::Instance();
  }
  return nullptr;
}

std::shared_ptr<Type> Definitions::checkType(const UUId &runtimeId) const {
  auto type = queryType(runtimeId);
  if (!type) {
    throw TypeErrors::unregisteredRuntimeId(Component, "checkType", runtimeId, "type");
  }
  return type;
}

// A bare name need not be unique, so matches of every kind are gathered instead of stopping at the
// first. The collections come first in a fixed order, then any, any_concept and the invalid
// concept; no match gives an empty list.
std::vector<std::shared_ptr<Type>> Definitions::queryTypes(const std::string &name) const {
  std::vector<std::shared_ptr<Type>> types;
  _primitives.queryTypes(name, types);
  _concepts.queryTypes(name, types);
  _clubs.queryTypes(name, types);
  _enumerations.queryTypes(name, types);
  _structures.queryTypes(name, types);
  if (name == TypeAny::Instance()->typeName.name()) {
    types.push_back(TypeAny::Instance());
  }
  if (name == TypeAnyConcept::Instance()->typeName.name()) {
    types.push_back(TypeAnyConcept::Instance());
  }
  if (name == TypeConcept::Invalid()->typeName().name()) {
    types.push_back(TypeConcept::Invalid());
  }
  return types;
}

// Covers concepts, clubs, enumerations and structures. Primitives, any, any_concept and the
// invalid concept are left out, although queryType finds them by id. merge moves the nodes out of
// each temporary set instead of copying the ids.
std::set<UUId> Definitions::typeRuntimeIds() const {
  std::set<UUId> ids = conceptRuntimeIds();
  ids.merge(clubRuntimeIds());
  ids.merge(enumerationRuntimeIds());
  ids.merge(structureRuntimeIds());
  return ids;
}

std::shared_ptr<TypePrimitive> Definitions::queryPrimitive(const UUId &runtimeId) const {
  return _primitives.query(runtimeId);
}

std::shared_ptr<TypePrimitive> Definitions::checkPrimitive(const UUId &runtimeId) const {
  return _primitives.check(Component, "checkPrimitive", runtimeId);
}

// The order comes from TypeConceptDependency::sort, whereas clubs, enumerations and attachments
// are listed by id through listOf.
std::vector<std::shared_ptr<TypeConcept>> Definitions::concepts() const {
  return TypeConceptDependency::sort(_concepts.entries);
}

std::set<UUId> Definitions::conceptRuntimeIds() const { return idsOf(_concepts.entries); }

// An invalid id gives the invalid concept and not null, so a non-null result does not prove that
// the concept is registered.
std::shared_ptr<TypeConcept> Definitions::queryConcept(const UUId &runtimeId) const {
  if (!runtimeId.isValid()) {
    return TypeConcept::Invalid();
  }
  return _concepts.query(runtimeId);
}

// As in queryConcept, an invalid id is answered with the invalid concept; the error is raised only
// for a valid id that is not registered.
std::shared_ptr<TypeConcept> Definitions::checkConcept(const UUId &runtimeId) const {
  if (!runtimeId.isValid()) {
    return TypeConcept::Invalid();
  }
  return _concepts.check(Component, "checkConcept", runtimeId);
}

std::vector<std::shared_ptr<TypeClub>> Definitions::clubs() const { return listOf(_clubs.entries); }

std::set<UUId> Definitions::clubRuntimeIds() const { return idsOf(_clubs.entries); }

std::shared_ptr<TypeClub> Definitions::queryClub(const UUId &runtimeId) const {
  return _clubs.query(runtimeId);
}

std::shared_ptr<TypeClub> Definitions::checkClub(const UUId &runtimeId) const {
  return _clubs.check(Component, "checkClub", runtimeId);
}

std::vector<std::shared_ptr<TypeEnumeration>> Definitions::enumerations() const {
  return listOf(_enumerations.entries);
}

std::set<UUId> Definitions::enumerationRuntimeIds() const { return idsOf(_enumerations.entries); }

std::shared_ptr<TypeEnumeration> Definitions::queryEnumeration(const UUId &runtimeId) const {
  return _enumerations.query(runtimeId);
}

std::shared_ptr<TypeEnumeration> Definitions::checkEnumeration(const UUId &runtimeId) const {
  return _enumerations.check(Component, "checkEnumeration", runtimeId);
}

// Ordered by TypeStructureDependency::sort, as concepts is by its own sort, and not by runtime id.
std::vector<std::shared_ptr<TypeStructure>> Definitions::structures() const {
  return TypeStructureDependency::sort(_structures.entries);
}

std::set<UUId> Definitions::structureRuntimeIds() const { return idsOf(_structures.entries); }

std::shared_ptr<TypeStructure> Definitions::queryStructure(const UUId &runtimeId) const {
  return _structures.query(runtimeId);
}

std::shared_ptr<TypeStructure> Definitions::checkStructure(const UUId &runtimeId) const {
  return _structures.check(Component, "checkStructure", runtimeId);
}

std::vector<std::shared_ptr<Attachment>> Definitions::attachments() const {
  return listOf(_attachments.entries);
}

std::set<UUId> Definitions::attachmentRuntimeIds() const { return idsOf(_attachments.entries); }

std::shared_ptr<Attachment> Definitions::queryAttachment(const UUId &runtimeId) const {
  return _attachments.query(runtimeId);
}

std::shared_ptr<Attachment> Definitions::checkAttachment(const UUId &runtimeId) const {
  return _attachments.check(Component, "checkAttachment", runtimeId);
}

// Serves callers that only need the id to be registered: nothing is returned, and the error
// carries their component and context, where the one-argument form names this class.
void Definitions::checkAttachment(const std::string &component, const std::string &context,
                                  const UUId &runtimeId) const {
  if (!_attachments.query(runtimeId)) {
    throw TypeErrors::unregisteredRuntimeId(component, context, runtimeId, Lexicon::Attachment);
  }
}

// Scans every registered concept and lets isMember decide, so the cost grows with the whole
// registry and not with the number of members. The result is in ascending order of runtime id and
// is empty when nothing matches.
std::vector<std::shared_ptr<TypeConcept>>
Definitions::members(const std::shared_ptr<TypeConcept> &concept_) const {
  if (!concept_) {
    throw ContainerErrors::unexpectedNullValue(Component, "members");
  }
  std::vector<std::shared_ptr<TypeConcept>> members;
  for (const auto &[runtimeId, candidate] : _concepts.entries) {
    // The null test must come first, as an empty slot has no object to call isMember on.
    if (candidate && candidate->isMember(concept_)) {
      members.push_back(candidate);
    }
  }
  return members;
}

} // namespace Tavik
