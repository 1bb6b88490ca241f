/*
 * Stores types in four maps, one per kind, keyed by runtime id, and looks them up again. The
 * public methods forward to two templates, check and insertInto, so the kinds share one rule for
 * unknown ids and one for null types. An id is found only through the method of its own kind.
 */
#include "Tavik_Definitions.h"

#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeErrors.h"
#include "Tavik_TypeStructure.h"

namespace Tavik {

namespace {

const std::string Component = "Tavik.Definitions";

// operation and kind serve only to word the error for an id that entries lacks.
template <class T>
std::shared_ptr<T> check(const std::map<UUId, std::shared_ptr<T>> &entries, const UUId &runtimeId,
                         const char *operation, const char *kind) {
  const auto found = entries.find(runtimeId);
  if (found == entries.end()) {
    throw TypeErrors::unregisteredRuntimeId(Component, operation, runtimeId, kind);
  }
  return found->second;
}

template <class T> void insertInto(std::map<UUId, std::shared_ptr<T>> &entries, const std::shared_ptr<T> &type) {
  if (!type) {
    throw TypeErrors::unexpectedNullType(Component, "insert");
  }
  // std::map::emplace keeps an existing entry, so a second type with the same runtime id leaves
  // the first in place.
  entries.emplace(type->runtimeId, type);
}

} // namespace

std::shared_ptr<Definitions> Definitions::make() { return std::make_shared<Definitions>(Token{}); }

std::shared_ptr<TypeEnumeration> Definitions::checkEnumeration(const UUId &runtimeId) const {
  return check(_enumerations, runtimeId, "checkEnumeration", "TypeEnumeration");
}

std::shared_ptr<TypeStructure> Definitions::checkStructure(const UUId &runtimeId) const {
  return check(_structures, runtimeId, "checkStructure", "TypeStructure");
}

std::shared_ptr<TypeConcept> Definitions::checkConcept(const UUId &runtimeId) const {
  // Tested before the lookup, since check would throw for an id absent from the map.
  if (!runtimeId.isValid()) {
    return TypeConcept::Invalid();
  }
  return check(_concepts, runtimeId, "checkConcept", "TypeConcept");
}

std::shared_ptr<TypeClub> Definitions::checkClub(const UUId &runtimeId) const {
  return check(_clubs, runtimeId, "checkClub", "TypeClub");
}

void Definitions::insert(const std::shared_ptr<TypeEnumeration> &type) { insertInto(_enumerations, type); }
void Definitions::insert(const std::shared_ptr<TypeStructure> &type) { insertInto(_structures, type); }
void Definitions::insert(const std::shared_ptr<TypeConcept> &type) { insertInto(_concepts, type); }
void Definitions::insert(const std::shared_ptr<TypeClub> &type) { insertInto(_clubs, type); }

} // namespace Tavik
