/*
 * Copies a registry's user types and attachments into name-keyed maps once, in the constructor,
 * and answers lookups from those maps. A null registry is refused in make, before the constructor
 * reads through it. The query methods return null on a miss, while the check methods turn the same
 * miss into an error that names the method called. Alongside the maps per kind, one index by bare
 * name spans all four kinds of user type, and representation uses it to decide when a short name
 * is enough. isAmbiguous works differently: it walks the registry's own attachment list at each
 * call.
 */
#include "Tavik_DefinitionsInspector.h"

#include "Tavik_Attachment.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_Definitions.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeStructure.h"

namespace Tavik {

const std::string DefinitionsInspector::Component = "Tavik.DefinitionsInspector";

namespace {

template <class T> std::set<TypeName> namesOf(const std::map<TypeName, std::shared_ptr<T>> &map) {
  std::set<TypeName> names;
  for (const auto &[name, entry] : map) {
    // The map is walked in ascending key order, so the end of the set is the right hint and
    // building it takes linear time.
    names.insert(names.end(), name);
  }
  return names;
}

// A missing key gives null rather than an error; checkIn and checkAttachment rely on that to
// detect the miss.
template <class K, class T>
std::shared_ptr<T> queryIn(const std::map<K, std::shared_ptr<T>> &map, const K &key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : found->second;
}

// The context is the name of the public check method, so the error points at the call that failed
// and not at this shared template.
template <class T>
std::shared_ptr<T> checkIn(const std::map<TypeName, std::shared_ptr<T>> &map, const TypeName &typeName,
                           const std::string &context) {
  auto entry = queryIn(map, typeName);
  if (!entry) {
    throw TypeErrors::unknownTypeName(DefinitionsInspector::Component, context, typeName);
  }
  return entry;
}
} // namespace

DefinitionsInspector::DefinitionsInspector(Token, std::shared_ptr<Definitions const> definitions)
    : _definitions(std::move(definitions)) {
  for (const auto &concept_ : _definitions->concepts()) {
    // emplace leaves an entry already held under the same TypeName in place, here and in the loops
    // below.
    _concepts.emplace(concept_->typeName(), concept_);
    _registerTypeName(concept_->typeName());
  }
  for (const auto &club : _definitions->clubs()) {
    _clubs.emplace(club->typeName(), club);
    _registerTypeName(club->typeName());
  }
  for (const auto &enumeration : _definitions->enumerations()) {
    _enumerations.emplace(enumeration->typeName(), enumeration);
    _registerTypeName(enumeration->typeName());
  }
  for (const auto &structure : _definitions->structures()) {
    _structures.emplace(structure->typeName(), structure);
    _registerTypeName(structure->typeName());
  }
  // Two attachments with one identifier (same name and key type in different
  // namespaces): the first, of lower runtime id, is kept.
  for (const auto &attachment : _definitions->attachments()) {
    _attachments.emplace(attachment->identifier(), attachment);
  }
}

std::shared_ptr<DefinitionsInspector>
DefinitionsInspector::make(std::shared_ptr<Definitions const> definitions) {
  if (!definitions) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<DefinitionsInspector>(Token(), std::move(definitions));
}

// Both containers are sets, so registering a TypeName twice changes nothing. The four kinds share
// _names: a club Point in one namespace and a structure Point in another give _names["Point"] two
// entries.
void DefinitionsInspector::_registerTypeName(const TypeName &typeName) {
  _nameSpaces.insert(typeName.nameSpace());
  _names[typeName.name()].insert(typeName);
}

std::set<TypeName> DefinitionsInspector::conceptTypeNames() const { return namesOf(_concepts); }
std::shared_ptr<TypeConcept> DefinitionsInspector::queryConcept(const TypeName &typeName) const {
  return queryIn(_concepts, typeName);
}
std::shared_ptr<TypeConcept> DefinitionsInspector::checkConcept(const TypeName &typeName) const {
  return checkIn(_concepts, typeName, "checkConcept");
}

std::set<TypeName> DefinitionsInspector::clubTypeNames() const { return namesOf(_clubs); }
std::shared_ptr<TypeClub> DefinitionsInspector::queryClub(const TypeName &typeName) const {
  return queryIn(_clubs, typeName);
}
std::shared_ptr<TypeClub> DefinitionsInspector::checkClub(const TypeName &typeName) const {
  return checkIn(_clubs, typeName, "checkClub");
}

std::set<TypeName> DefinitionsInspector::enumerationTypeNames() const { return namesOf(_enumerations); }
std::shared_ptr<TypeEnumeration> DefinitionsInspector::queryEnumeration(const TypeName &typeName) const {
  return queryIn(_enumerations, typeName);
}
std::shared_ptr<TypeEnumeration> DefinitionsInspector::checkEnumeration(const TypeName &typeName) const {
  return checkIn(_enumerations, typeName, "checkEnumeration");
}

std::set<TypeName> DefinitionsInspector::structureTypeNames() const { return namesOf(_structures); }
std::shared_ptr<TypeStructure> DefinitionsInspector::queryStructure(const TypeName &typeName) const {
  return queryIn(_structures, typeName);
}
std::shared_ptr<TypeStructure> DefinitionsInspector::checkStructure(const TypeName &typeName) const {
  return checkIn(_structures, typeName, "checkStructure");
}

std::set<std::string> DefinitionsInspector::attachmentIdentifiers() const {
  std::set<std::string> identifiers;
  for (const auto &[identifier, attachment] : _attachments) {
    identifiers.insert(identifiers.end(), identifier);
  }
  return identifiers;
}

std::shared_ptr<Attachment> DefinitionsInspector::queryAttachment(const std::string &identifier) const {
  return queryIn(_attachments, identifier);
}

std::shared_ptr<Attachment> DefinitionsInspector::checkAttachment(const std::string &identifier) const {
  auto attachment = queryAttachment(identifier);
  if (!attachment) {
    throw TypeErrors::unknownAttachmentIdentifier(Component, "checkAttachment", identifier);
  }
  return attachment;
}

// With one indexed type named Point the result is "Point"; with two in different namespaces the
// count is 2 and the qualified form is returned. A bare name that no indexed type has also takes
// the qualified form.
std::string DefinitionsInspector::representation(const TypeName &typeName) const {
  auto found = _names.find(typeName.name());
  if (found != _names.end() && found->second.size() == 1) {
    return typeName.name();
  }
  return typeName.representation();
}

bool DefinitionsInspector::isAmbiguous(const std::shared_ptr<Attachment> &attachment) {
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, "isAmbiguous");
  }
  // An attachment of the registry matches itself once, so only a second match shows that there is
  // another one. The key type's namespace is left out of the comparison: two attachments of the
  // same namespace and name, keyed by A::Node and B::Node, match each other.
  int matches = 0;
  for (const auto &candidate : _definitions->attachments()) {
    if (candidate->typeName.nameSpace() == attachment->typeName.nameSpace() &&
        candidate->typeName.name() == attachment->typeName.name() &&
        candidate->keyTypeName().name() == attachment->keyTypeName().name()) {
      if (++matches == 2) {
        return true;
      }
    }
  }
  return false;
}

} // namespace Tavik
