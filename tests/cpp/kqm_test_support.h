/*
 * Builds KQM models for tests, either piece by piece or at random from a generator the caller
 * owns. The small builders make references, literals and fields, and the add functions append a
 * definition to a model and return it. The random builder first plans names and kinds, then makes
 * a reference to each, and only then fills in the definitions, so a reference may name something
 * not yet built. Its draws all come from the one generator, so adding or moving a draw changes
 * everything drawn after it.
 */
#pragma once

// Small builders for KQM models in tests.

#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace KQMTest {

using namespace Tavik;

// The id is printed as twelve padded hex digits, so 0xa1 ends the text in 0000000000a1. The text
// is 36 characters and a terminator, which fits the buffer of 40.
inline NameSpace nameSpace(const std::string &name, int id) {
  char text[40];
  std::snprintf(text, sizeof(text), "00000000-0000-0000-0000-%012x", id);
  return NameSpace(UUId::parse(text), name);
}

// The namespace is built on the first call and lives until the program ends, so the returned
// reference may be kept.
inline const NameSpace &Geo() {
  static const NameSpace ns = nameSpace("Geo", 0xa1);
  return ns;
}
inline const NameSpace &Draw() {
  static const NameSpace ns = nameSpace("Draw", 0xa2);
  return ns;
}

// Nothing checks that the name is defined in a model, so a test can also make a dangling reference
// or one of the wrong kind.
inline KQMTypeReferencePtr ref(const NameSpace &ns, const std::string &name, KQMTypeReferenceDomain domain) {
  return KQMTypeReference::make(TypeName(ns, name), domain);
}
// The trailing underscore is needed because concept is a keyword from C++20 on.
inline KQMTypeReferencePtr concept_(const NameSpace &ns, const std::string &name) {
  return ref(ns, name, KQMTypeReferenceDomain::Concept);
}
inline KQMTypeReferencePtr structure(const NameSpace &ns, const std::string &name) {
  return ref(ns, name, KQMTypeReferenceDomain::Structure);
}

inline std::shared_ptr<KQMLiteral> none() { return KQMLiteralValue::make(KQMLiteralDomain::None, ""); }
// The text is passed on as given, with no check here that it suits the domain.
inline std::shared_ptr<KQMLiteral> lit(KQMLiteralDomain domain, const std::string &text) {
  return KQMLiteralValue::make(domain, text);
}
inline std::shared_ptr<KQMLiteral> integer(const std::string &text) {
  return lit(KQMLiteralDomain::Integer, text);
}
inline std::shared_ptr<KQMLiteral> list(std::vector<std::shared_ptr<KQMLiteral>> members) {
  return KQMLiteralList::make(std::move(members));
}

// The default argument is evaluated anew on each call that leaves it out. The documentation is
// left empty.
inline std::shared_ptr<KQMStructureField> field(const std::string &name, KQMTypePtr type,
                                                std::shared_ptr<KQMLiteral> defaultValue = none()) {
  return KQMStructureField::make(name, std::move(type), std::move(defaultValue), "");
}

// Appends without looking for an earlier definition of the same name, so a repeated call adds a
// duplicate. The model and the caller share the returned object. A null parent makes a root
// concept.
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

// A seeded model for comparing orders and texts: definitions in up to three
// namespaces, each kind mixed, whose references may point forwards or back
// (so parents, members and fields form chains, shared uses and cycles),
// attachments, and function pools of both kinds. With irregular, some names
// are defined twice, in two kinds.
struct RandomModel {
  // With irregular this holds one more definition than types has entries, as the repeated name
  // gets no entry there.
  std::shared_ptr<KQMDefinitions> model;
  std::vector<KQMTypePtr> types; // a reference to each definition, in its own kind
};

inline RandomModel randomModel(std::mt19937 &random, bool irregular = false) {
  // Gives a number from 0 to n - 1. n must not be 0, since that would divide by zero, so lists
  // that may be empty are tested before each call.
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  const NameSpace spaces[] = {Geo(), Draw(), nameSpace("Ink", 0xa3)};
  // Takes the first one, two or three namespaces of the array, so Geo is always among those drawn
  // from.
  const size_t spaceCount = 1 + pick(3);
  // Between 3 and 42 definitions, so the list of usable references below is never empty.
  const size_t count = 3 + pick(40);
  using D = KQMTypeReferenceDomain;
  struct Planned {
    TypeName typeName;
    D kind;
  };
  std::vector<Planned> planned;
  for (size_t i = 0; i < count; ++i) {
    // Concept and Structure stand twice, which gives each of them two chances in six against one
    // for Club and for Enumeration.
    static const D kinds[] = {D::Concept, D::Concept, D::Club, D::Enumeration, D::Structure, D::Structure};
    const NameSpace &ns = spaces[pick(spaceCount)];
    // The index at the end keeps names unique even when the random number repeats, as in T7_0 and
    // T7_5. The random number comes first, so sorting by name gives a different order from the
    // plan.
    planned.push_back(
        {TypeName(ns, "T" + std::to_string(pick(1000)) + "_" + std::to_string(i)), kinds[pick(6)]});
  }
  if (irregular && count > 2) {
    // The braces copy the name into a temporary before push_back can reallocate the vector it is
    // read from. The repeat lands at index count, just past the range that usable takes.
    planned.push_back({planned[pick(count)].typeName, pick(2) ? D::Structure : D::Enumeration});
  }
  // concepts may stay empty, as nothing forces a Concept to be drawn. The repeated definition
  // never enters it, being a Structure or an Enumeration.
  std::vector<KQMTypeReferencePtr> concepts, all;
  for (const auto &p : planned) {
    all.push_back(KQMTypeReference::make(p.typeName, p.kind));
    if (p.kind == D::Concept) {
      concepts.push_back(all.back());
    }
  }
  // References only to the first definition of a name, in its own kind.
  std::vector<KQMTypeReferencePtr> usable(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
  // The lambda receives itself as self because it cannot name itself while its type is being
  // deduced. Callers pass it twice for that reason.
  auto anyType = [&](auto &self, int depth) -> KQMTypePtr {
    // Past depth 1 only the choices 0 to 3 remain, and none of them recurses, which ends the
    // nesting. Starting at 0 a type has at most two wrappers around a leaf; starting at 1 it has
    // at most one.
    const size_t choice = pick(depth > 1 ? 4 : 12);
    switch (choice) {
    case 0: return KQMTypeReference::Int32();
    case 1: return KQMTypeReference::String();
    case 2:
    case 3: return usable[pick(usable.size())];
    case 4: return KQMTypeVector::make(self(self, depth + 1));
    case 5: return KQMTypeOptional::make(self(self, depth + 1));
    case 6: return KQMTypeMap::make(self(self, depth + 1), self(self, depth + 1));
    case 7: return KQMTypeTuple::make({self(self, depth + 1), self(self, depth + 1)});
    case 8:
      // A key is made only from a concept; with none planned, Bool takes its place.
      if (!concepts.empty()) {
        return KQMTypeKey::make(concepts[pick(concepts.size())]);
      }
      return KQMTypeReference::Bool();
    default: return usable[pick(usable.size())];
    }
  };
  int poolNumber = 0;
  // Both kinds of pool draw from this one counter, so no two pools of a model share an id. The
  // first id ends in 000000000001.
  auto poolId = [&poolNumber] {
    char text[40];
    std::snprintf(text, sizeof(text), "00000000-0000-4000-8000-%012x", ++poolNumber);
    return UUId::parse(text);
  };
  auto model = KQMDefinitions::make();
  for (const auto &p : planned) {
    switch (p.kind) {
    case D::Concept: {
      KQMTypeReferencePtr parent;
      // About two concepts in three get a parent. It may be a later concept or the concept itself,
      // which is how cycles arise.
      if (!concepts.empty() && pick(3) != 0) {
        parent = concepts[pick(concepts.size())];
      }
      model->concepts.push_back(KQMConcept::make(p.typeName, parent, "", UUId::Invalid()));
      break;
    }
    case D::Club: {
      std::vector<KQMTypeReferencePtr> members;
      // Draws up to three members, and the same concept may be drawn more than once.
      for (size_t m = pick(4); m > 0 && !concepts.empty(); --m) {
        members.push_back(concepts[pick(concepts.size())]);
      }
      model->clubs.push_back(KQMClub::make(p.typeName, members, "", UUId::Invalid()));
      break;
    }
    case D::Enumeration:
      model->enumerations.push_back(
          KQMEnumeration::make(p.typeName, {KQMEnumerationCase::make("x", "")}, "", UUId::Invalid()));
      break;
    default: {
      std::vector<std::shared_ptr<KQMStructureField>> fields;
      // KQM has no structure without fields.
      for (size_t f = 1 + pick(4); f > 0; --f) {
        // The names count down: a draw of 2 gives three fields, f3, f2 and f1 in that order.
        fields.push_back(field("f" + std::to_string(f), anyType(anyType, 0)));
      }
      model->structures.push_back(KQMStructure::make(p.typeName, fields, "", UUId::Invalid()));
    }
    }
  }
  // Concepts and clubs can key an attachment and structures can be its document; enumerations go
  // in neither list.
  std::vector<KQMTypeReferencePtr> keys, documents;
  for (const auto &reference : usable) {
    if (reference->domain == D::Concept || reference->domain == D::Club) {
      keys.push_back(reference);
    } else if (reference->domain == D::Structure) {
      documents.push_back(reference);
    }
  }
  // Makes up to eleven attachments, or none when either list is empty. The count is drawn before
  // that test, so it uses up a number in both cases.
  for (size_t a = pick(12); a > 0 && !keys.empty() && !documents.empty(); --a) {
    const auto &key = keys[pick(keys.size())];
    // The attachment takes the namespace of its key, and the falling counter keeps its name
    // unique.
    model->attachments.push_back(
        KQMAttachment::make(TypeName(key->typeName.nameSpace(), "a" + std::to_string(a)), key,
                            documents[pick(documents.size())], "", UUId::Invalid()));
  }
  for (size_t p = pick(3); p > 0; --p) {
    std::vector<std::shared_ptr<KQMFunction>> functions;
    for (size_t f = pick(4); f > 0; --f) {
      std::vector<KQMFunctionPrototype::Parameter> parameters;
      for (size_t q = pick(3); q > 0; --q) {
        // Parameter and return types start at depth 1, so they nest one level less than field
        // types.
        parameters.push_back({"p" + std::to_string(q), anyType(anyType, 1)});
      }
      functions.push_back(KQMFunction::make(
          KQMFunctionPrototype::make("f" + std::to_string(f), parameters, anyType(anyType, 1)), ""));
    }
    model->functionPools.push_back(KQMFunctionPool::make(poolId(), "P" + std::to_string(p), functions, ""));
  }
  for (size_t p = pick(2); p > 0; --p) {
    std::vector<std::shared_ptr<KQMAttachmentFunction>> functions;
    for (size_t f = pick(3); f > 0; --f) {
      functions.push_back(KQMAttachmentFunction::make(
          pick(2) == 0, KQMFunctionPrototype::make("g" + std::to_string(f), {}, anyType(anyType, 1)), ""));
    }
    model->attachmentFunctionPools.push_back(
        KQMAttachmentFunctionPool::make(poolId(), "Q" + std::to_string(p), functions, ""));
  }
  // The range constructor converts each reference pointer to the general type pointer, which a
  // plain copy of the vector could not do.
  return RandomModel{model, std::vector<KQMTypePtr>(usable.begin(), usable.end())};
}

} // namespace KQMTest
