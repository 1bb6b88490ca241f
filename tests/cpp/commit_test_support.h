#pragma once
// A registry with one concept and three attachments, shared by the tests of
// commit states and commit databases.

#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TimeHelper.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace CommitTest {

// Commits are stamped to the millisecond, and the latest of several made
// within one millisecond is any of them: waits until the clock has moved on,
// so that the next commit is later than every commit made before.
inline void awaitNextTimestamp() {
  const double now = Tavik::TimeHelper::now();
  while (Tavik::TimeHelper::now() <= now) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

inline const Tavik::NameSpace Ledger(Tavik::UUId::parse("4b1d9e3a-7c2f-4e8a-9b6d-1f0e2c3a4b5d"), "Ledger");

// Doc { f: int32, tags: set<int32>, counts: map<string, int32>, xa: xarray<int32> }
// attached to Item as "doc"; a string as "name"; a blob_id as "file".
struct Registry {
  std::shared_ptr<Tavik::Definitions> defs = Tavik::Definitions::make();
  std::shared_ptr<Tavik::TypeConcept> item = defs->createConcept(Ledger, "Item", "");
  std::shared_ptr<Tavik::TypeSet> tagsType = Tavik::TypeSet::make(Tavik::TypeInt32::Instance());
  std::shared_ptr<Tavik::TypeMap> countsType =
      Tavik::TypeMap::make(Tavik::TypeString::Instance(), Tavik::TypeInt32::Instance());
  std::shared_ptr<Tavik::TypeXArray> xaType = Tavik::TypeXArray::make(Tavik::TypeInt32::Instance());
  std::shared_ptr<Tavik::TypeStructure> docType = makeDoc();
  std::shared_ptr<Tavik::Attachment> doc = defs->createAttachment(Ledger, "doc", item, docType, "");
  std::shared_ptr<Tavik::Attachment> name =
      defs->createAttachment(Ledger, "name", item, Tavik::TypeString::Instance(), "");
  std::shared_ptr<Tavik::Attachment> file =
      defs->createAttachment(Ledger, "file", item, Tavik::TypeBlobId::Instance(), "");
  // Keyed by another concept.
  std::shared_ptr<Tavik::TypeConcept> other = defs->createConcept(Ledger, "Other", "");
  std::shared_ptr<Tavik::Attachment> note =
      defs->createAttachment(Ledger, "note", other, Tavik::TypeString::Instance(), "");

  std::shared_ptr<Tavik::TypeStructure> makeDoc() {
    auto descriptor = Tavik::TypeStructureDescriptor::make("Doc", "");
    descriptor->addField("f", Tavik::TypeInt32::Instance(), "");
    descriptor->addField("tags", tagsType, "");
    descriptor->addField("counts", countsType, "");
    descriptor->addField("xa", xaType, "");
    return defs->createStructure(Ledger, descriptor);
  }

  std::shared_ptr<Tavik::ValueStructure> document(int32_t f) const {
    auto value = Tavik::ValueStructure::make(docType);
    value->set("f", Tavik::ValueInt32::make(f));
    return value;
  }
  std::shared_ptr<Tavik::ValueSet> tags(std::initializer_list<int32_t> values) const {
    auto set = Tavik::ValueSet::make(tagsType);
    for (int32_t v : values) {
      set->add(Tavik::ValueInt32::make(v));
    }
    return set;
  }
  std::shared_ptr<Tavik::ValueMap>
  counts(std::initializer_list<std::pair<const char *, int32_t>> entries) const {
    auto map = Tavik::ValueMap::make(countsType);
    for (const auto &[k, v] : entries) {
      map->set(Tavik::ValueString::make(k), Tavik::ValueInt32::make(v));
    }
    return map;
  }
  std::shared_ptr<Tavik::ValueSet> countKeys(std::initializer_list<const char *> keys) const {
    auto set = Tavik::ValueSet::make(countsType->keysType);
    for (const char *k : keys) {
      set->add(Tavik::ValueString::make(k));
    }
    return set;
  }
  std::shared_ptr<Tavik::ValueKey> key(const char *id) const {
    return Tavik::ValueKey::make(doc->typeKey, Tavik::UUId::parse(id));
  }
};

// An attachment that no Registry holds.
inline std::shared_ptr<Tavik::Attachment> stranger() {
  auto defs = Tavik::Definitions::make();
  auto item = defs->createConcept(Ledger, "Item", "");
  return defs->createAttachment(Ledger, "stranger", item, Tavik::TypeInt32::Instance(), "");
}

inline const char *const K1 = "00000000-0000-4000-8000-000000000001";
inline const char *const K2 = "00000000-0000-4000-8000-000000000002";

} // namespace CommitTest
