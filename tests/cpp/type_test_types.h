/*
 * Builds concepts, clubs, enumerations and structures straight from their make functions, without
 * a registry. Each builder joins the name to a namespace, derives the type's id from that name and
 * its parent or descriptor through TypeHasher, and passes the same inputs on to make. Descriptors
 * must be complete before they are hashed.
 */
#pragma once

// User types for the type tests, built as the registry would build them.

#include "Tavik_NameSpace.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeStructure.h"

#include <memory>
#include <string>
#include <vector>

namespace TypeTest {

// The local static is built on first use and lives until the program ends, so the reference is fit
// to be a default argument below.
inline const Tavik::NameSpace &geo() {
  static const Tavik::NameSpace ns(Tavik::UUId::parse("6a1b3c5d-0000-4000-8000-00000000a1a1"), "Geo");
  return ns;
}

// The trailing underscore keeps the name clear of the C++20 keyword concept.
inline std::shared_ptr<Tavik::TypeConcept>
concept_(const std::string &name, const std::shared_ptr<Tavik::TypeConcept> &parent = nullptr,
         const Tavik::NameSpace &ns = geo()) {
  Tavik::TypeName typeName(ns, name);
  const auto id = Tavik::TypeHasher::hashConcept(typeName, parent);
  return Tavik::TypeConcept::make(typeName, id, parent, "");
}

inline std::shared_ptr<Tavik::TypeClub> club(const std::string &name, const Tavik::NameSpace &ns = geo()) {
  Tavik::TypeName typeName(ns, name);
  return Tavik::TypeClub::make(typeName, Tavik::TypeHasher::hashClub(typeName), "");
}

inline std::shared_ptr<Tavik::TypeEnumeration> enumeration(const std::string &name,
                                                           const std::vector<std::string> &cases,
                                                           const Tavik::NameSpace &ns = geo()) {
  auto descriptor = Tavik::TypeEnumerationDescriptor::make(name, "");
  for (const auto &c : cases)
    descriptor->addCase(c, "");
  // Hashing comes after the loop because the id is computed from the descriptor with its cases in
  // it.
  Tavik::TypeName typeName(ns, name);
  return Tavik::TypeEnumeration::make(typeName, Tavik::TypeHasher::hashEnumeration(typeName, descriptor),
                                      descriptor);
}

struct Field {
  std::string name;
  std::shared_ptr<Tavik::Type> type;
};

inline std::shared_ptr<Tavik::TypeStructure>
structure(const std::string &name, const std::vector<Field> &fields, const Tavik::NameSpace &ns = geo()) {
  auto descriptor = Tavik::TypeStructureDescriptor::make(name, "");
  for (const auto &f : fields)
    descriptor->addField(f.name, f.type, "");
  // The name serves twice, in the descriptor and in the type name.
  Tavik::TypeName typeName(ns, name);
  return Tavik::TypeStructure::make(typeName, Tavik::TypeHasher::hashStructure(typeName, descriptor),
                                    descriptor);
}

} // namespace TypeTest
