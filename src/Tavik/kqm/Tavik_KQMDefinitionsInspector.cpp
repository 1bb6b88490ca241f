/*
 * Turns the lists of one model into lookup tables, so that elements can be found by type name,
 * attachment identifier or pool id without walking the lists. make refuses nulls first, because
 * the constructor then dereferences the model and its elements untested. Concepts, clubs,
 * enumerations and structures also pass through _registerTypeName, which fills the namespace set
 * and the short-name index that representation reads. Query methods look in one table, and check
 * methods call the matching query and throw when it gives null.
 */
#include "Tavik_KQMDefinitionsInspector.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_TypeErrors.h"

#include <algorithm>
#include <vector>

namespace Tavik {

const std::string KQMDefinitionsInspector::Component = "Tavik.KQMDefinitionsInspector";

namespace {

// A std::map is walked in key order, so the end() hint is right for each insert and the set is
// built in linear time.
template <class K, class V> std::set<K> keys(const std::map<K, V> &map) {
  std::set<K> result;
  for (const auto &entry : map) {
    result.insert(result.end(), entry.first);
  }
  return result;
}

// Hash order is arbitrary, so the keys are sorted in a vector first; without that the end() hints
// would be wrong and save nothing. The result is ordered just as from the std::map overload.
template <class K, class V> std::set<K> keys(const std::unordered_map<K, V> &map) {
  std::vector<K> sorted;
  sorted.reserve(map.size());
  for (const auto &entry : map) {
    sorted.push_back(entry.first);
  }
  std::sort(sorted.begin(), sorted.end());
  std::set<K> result;
  for (auto &key : sorted) {
    result.insert(result.end(), std::move(key));
  }
  return result;
}

// A missing key gives a default-made value, which for the shared pointers held here is null. find
// is used because operator[] would insert an entry and does not compile on a const map.
template <class Map> typename Map::mapped_type query(const Map &map, const typename Map::key_type &key) {
  auto found = map.find(key);
  return found == map.end() ? typename Map::mapped_type() : found->second;
}

// Stops at the first null element. The error names make, the public entry point, rather than this
// helper.
template <class E> void checkModelElements(const std::vector<std::shared_ptr<E>> &list) {
  for (const auto &element : list) {
    if (!element) {
      throw ContainerErrors::unexpectedNullValue(KQMDefinitionsInspector::Component, "make");
    }
  }
}

} // namespace

KQMDefinitionsInspector::KQMDefinitionsInspector(Token, std::shared_ptr<const KQMDefinitions> definitions)
    : definitions(std::move(definitions)) {
  // The parameter hides the member of the same name and was moved from in the initializer, so it
  // is null by now. The body must reach the model through this->definitions.
  const KQMDefinitions &model = *this->definitions;
  // The sizes are known, so the hash tables get their buckets once instead of rehashing as they
  // grow. Only these four are hashed; std::map has no reserve.
  _concepts.reserve(model.concepts.size());
  _clubs.reserve(model.clubs.size());
  _enumerations.reserve(model.enumerations.size());
  _structures.reserve(model.structures.size());
  for (const auto &element : model.concepts) {
    // emplace leaves an existing entry alone, which is what makes the first of two equal names
    // win. Assigning through operator[] would let the last one win. Registering the name twice
    // does no harm, since it goes into sets.
    _concepts.emplace(element->typeName, element);
    _registerTypeName(element->typeName);
  }
  for (const auto &element : model.clubs) {
    _clubs.emplace(element->typeName, element);
    _registerTypeName(element->typeName);
  }
  for (const auto &element : model.enumerations) {
    _enumerations.emplace(element->typeName, element);
    _registerTypeName(element->typeName);
  }
  for (const auto &element : model.structures) {
    _structures.emplace(element->typeName, element);
    _registerTypeName(element->typeName);
  }
  for (const auto &element : model.attachments) {
    // Attachments are not registered as type names: an attachment called Point does not make a
    // type Point ambiguous, and its namespace is not added to nameSpaces().
    _attachments.emplace(element->identifier(), element);
  }
  for (const auto &element : model.functionPools) {
    // Pools are keyed by id, so two pools with the same name and different ids are both kept.
    _functionPools.emplace(element->uuid, element);
  }
  for (const auto &element : model.attachmentFunctionPools) {
    _attachmentFunctionPools.emplace(element->uuid, element);
  }
}

std::shared_ptr<KQMDefinitionsInspector>
KQMDefinitionsInspector::make(std::shared_ptr<const KQMDefinitions> definitions) {
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  // These checks must stay ahead of the constructor call, and a new list in the model needs one
  // here as well.
  checkModelElements(definitions->concepts);
  checkModelElements(definitions->clubs);
  checkModelElements(definitions->enumerations);
  checkModelElements(definitions->structures);
  checkModelElements(definitions->attachments);
  checkModelElements(definitions->functionPools);
  checkModelElements(definitions->attachmentFunctionPools);
  return std::make_shared<KQMDefinitionsInspector>(Token{}, std::move(definitions));
}

// Keeps whole type names under each short name. Point in two namespaces gives a set of two, while
// one type name met again, even in another list, still counts once.
void KQMDefinitionsInspector::_registerTypeName(const TypeName &typeName) {
  _nameSpaces.insert(typeName.nameSpace());
  _typeNamesByName[typeName.name()].insert(typeName);
}

// The set is built anew on each call, so callers in a loop should keep the result.
std::set<TypeName> KQMDefinitionsInspector::conceptTypeNames() const { return keys(_concepts); }
std::set<TypeName> KQMDefinitionsInspector::clubTypeNames() const { return keys(_clubs); }
std::set<TypeName> KQMDefinitionsInspector::enumerationTypeNames() const { return keys(_enumerations); }
std::set<TypeName> KQMDefinitionsInspector::structureTypeNames() const { return keys(_structures); }
std::set<std::string> KQMDefinitionsInspector::attachmentIdentifiers() const { return keys(_attachments); }
std::set<UUId> KQMDefinitionsInspector::functionPoolIds() const { return keys(_functionPools); }
std::set<UUId> KQMDefinitionsInspector::attachmentFunctionPoolIds() const {
  return keys(_attachmentFunctionPools);
}

std::shared_ptr<KQMConcept> KQMDefinitionsInspector::queryConcept(const TypeName &typeName) const {
  return query(_concepts, typeName);
}

std::shared_ptr<KQMConcept> KQMDefinitionsInspector::checkConcept(const TypeName &typeName) const {
  if (auto found = queryConcept(typeName)) {
    return found;
  }
  throw TypeErrors::unknownTypeName(Component, "checkConcept", typeName);
}

std::shared_ptr<KQMClub> KQMDefinitionsInspector::queryClub(const TypeName &typeName) const {
  return query(_clubs, typeName);
}

std::shared_ptr<KQMClub> KQMDefinitionsInspector::checkClub(const TypeName &typeName) const {
  if (auto found = queryClub(typeName)) {
    return found;
  }
  throw TypeErrors::unknownTypeName(Component, "checkClub", typeName);
}

std::shared_ptr<KQMEnumeration> KQMDefinitionsInspector::queryEnumeration(const TypeName &typeName) const {
  return query(_enumerations, typeName);
}

std::shared_ptr<KQMEnumeration> KQMDefinitionsInspector::checkEnumeration(const TypeName &typeName) const {
  if (auto found = queryEnumeration(typeName)) {
    return found;
  }
  throw TypeErrors::unknownTypeName(Component, "checkEnumeration", typeName);
}

std::shared_ptr<KQMStructure> KQMDefinitionsInspector::queryStructure(const TypeName &typeName) const {
  return query(_structures, typeName);
}

std::shared_ptr<KQMStructure> KQMDefinitionsInspector::checkStructure(const TypeName &typeName) const {
  if (auto found = queryStructure(typeName)) {
    return found;
  }
  throw TypeErrors::unknownTypeName(Component, "checkStructure", typeName);
}

std::shared_ptr<KQMAttachment> KQMDefinitionsInspector::queryAttachment(const std::string &identifier) const {
  return query(_attachments, identifier);
}

std::shared_ptr<KQMAttachment> KQMDefinitionsInspector::checkAttachment(const std::string &identifier) const {
  if (auto found = queryAttachment(identifier)) {
    return found;
  }
  throw TypeErrors::unknownAttachmentIdentifier(Component, "checkAttachment", identifier);
}

std::shared_ptr<KQMFunctionPool> KQMDefinitionsInspector::queryFunctionPool(const UUId &uuid) const {
  return query(_functionPools, uuid);
}

// The registry's pool-id builder puts the blank after the kind itself.
std::shared_ptr<KQMFunctionPool> KQMDefinitionsInspector::checkFunctionPool(const UUId &uuid) const {
  if (auto found = queryFunctionPool(uuid)) {
    return found;
  }
  throw TypeErrors::unknownPoolUUID(Component, "checkFunctionPool", "function pool", uuid);
}

std::shared_ptr<KQMAttachmentFunctionPool>
KQMDefinitionsInspector::queryAttachmentFunctionPool(const UUId &uuid) const {
  return query(_attachmentFunctionPools, uuid);
}

std::shared_ptr<KQMAttachmentFunctionPool>
KQMDefinitionsInspector::checkAttachmentFunctionPool(const UUId &uuid) const {
  if (auto found = queryAttachmentFunctionPool(uuid)) {
    return found;
  }
  throw TypeErrors::unknownPoolUUID(Component, "checkAttachmentFunctionPool", "attachment function pool",
                                    uuid);
}

// With Point in one namespace only, the set holds one entry and the text is "Point"; with a second
// Point in another namespace it holds two, and both are written qualified. A short name that the
// model lacks is written qualified too.
std::string KQMDefinitionsInspector::representation(const TypeName &typeName) const {
  auto found = _typeNamesByName.find(typeName.name());
  if (found != _typeNamesByName.end() && found->second.size() == 1) {
    return typeName.name();
  }
  return typeName.representation();
}

} // namespace Tavik
