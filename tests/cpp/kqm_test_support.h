#pragma once

// Small builders for KQM models in tests.

#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <memory>
#include <string>
#include <vector>

namespace KQMTest {

using namespace Tavik;

inline NameSpace nameSpace(const std::string &name, int id) {
  char text[40];
  std::snprintf(text, sizeof(text), "00000000-0000-0000-0000-%012x", id);
  return NameSpace(UUId::parse(text), name);
}

inline const NameSpace &Geo() {
  static const NameSpace ns = nameSpace("Geo", 0xa1);
  return ns;
}
inline const NameSpace &Draw() {
  static const NameSpace ns = nameSpace("Draw", 0xa2);
  return ns;
}

inline KQMTypeReferencePtr ref(const NameSpace &ns, const std::string &name, KQMTypeReferenceDomain domain) {
  return KQMTypeReference::make(TypeName(ns, name), domain);
}
inline KQMTypeReferencePtr concept_(const NameSpace &ns, const std::string &name) {
  return ref(ns, name, KQMTypeReferenceDomain::Concept);
}
inline KQMTypeReferencePtr structure(const NameSpace &ns, const std::string &name) {
  return ref(ns, name, KQMTypeReferenceDomain::Structure);
}

inline std::shared_ptr<KQMLiteral> none() { return KQMLiteralValue::make(KQMLiteralDomain::None, ""); }
inline std::shared_ptr<KQMLiteral> lit(KQMLiteralDomain domain, const std::string &text) {
  return KQMLiteralValue::make(domain, text);
}
inline std::shared_ptr<KQMLiteral> integer(const std::string &text) {
  return lit(KQMLiteralDomain::Integer, text);
}
inline std::shared_ptr<KQMLiteral> list(std::vector<std::shared_ptr<KQMLiteral>> members) {
  return KQMLiteralList::make(std::move(members));
}

inline std::shared_ptr<KQMStructureField> field(const std::string &name, KQMTypePtr type,
                                                std::shared_ptr<KQMLiteral> defaultValue = none()) {
  return KQMStructureField::make(name, std::move(type), std::move(defaultValue), "");
}

inline std::shared_ptr<KQMConcept> addConcept(KQMDefinitions &model, const NameSpace &ns,
                                              const std::string &name, KQMTypeReferencePtr parent = nullptr) {
  auto c = KQMConcept::make(TypeName(ns, name), std::move(parent), "", UUId::Invalid());
  model.concepts.push_back(c);
  return c;
}

inline std::shared_ptr<KQMStructure> addStructure(KQMDefinitions &model, const NameSpace &ns,
                                                  const std::string &name,
                                                  std::vector<std::shared_ptr<KQMStructureField>> fields) {
  auto s = KQMStructure::make(TypeName(ns, name), std::move(fields), "", UUId::Invalid());
  model.structures.push_back(s);
  return s;
}

} // namespace KQMTest
