/*
 * Runs attachment functions, the pool that registers them and the key comparison of two stores,
 * with an in-memory store in place of a real one. A test builds Docs for its definitions and
 * attachment, fills a store with put, then passes that store to a function's call or to diffKeys.
 * The small function classes each fix what _call gives back, so that the checks done around _call
 * can be seen on their own: the store, the argument count and the result. Refusals are compared by
 * domain and code, and in places by message too.
 */
#include "Tavik_Attachment.h"
#include "Tavik_AttachmentFunction.h"
#include "Tavik_AttachmentFunctionPool.h"
#include "Tavik_AttachmentGettingHelper.h"
#include "Tavik_AttachmentMutating.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_Function.h"
#include "Tavik_FunctionErrors.h"
#include "Tavik_FunctionPool.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_FunctionPrototypeReader.h"
#include "Tavik_FunctionPrototypeWriter.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVoid.h"
#include "defs_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace test_attachment_functions {

using namespace Tavik;
using DefsTest::expectError;
using DefsTest::Shop;

using Values = std::vector<std::shared_ptr<Value>>;

namespace {

// A store in memory: one attachment, documents by key instance id.
class MemoryStore : public AttachmentMutating {
public:
  explicit MemoryStore(std::shared_ptr<Attachment> attachment) : _attachment(std::move(attachment)) {}

  // Documents are filed under the key's instance id, so a second put with the same key replaces
  // the first. The document pointer is kept as given, without the copy that set makes.
  void put(const std::shared_ptr<ValueKey> &key, const std::shared_ptr<Value> &document) {
    _documents[key->instanceId] = {key, document};
  }

  std::shared_ptr<const Definitions> definitions() override { return nullptr; }

  // The attachment gives only the type of the resulting set; every key in the store is added,
  // whichever attachment is asked for.
  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) override {
    auto keys = ValueSet::make(attachment->keysType);
    for (const auto &[id, entry] : _documents) {
      keys->add(entry.first);
    }
    return keys;
  }

  // An unknown key gives an empty optional of the attachment's optional type, not a null pointer,
  // so a caller can always look inside the result.
  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key) override {
    auto found = _documents.find(key->instanceId);
    if (found == _documents.end()) {
      return ValueOptional::make(attachment->optionalDocumentType);
    }
    return ValueOptional::make(attachment->optionalDocumentType, found->second.second);
  }

  // Only whole documents change here; the finer changes are not needed.
  void set(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &key,
           const std::shared_ptr<Value const> &value) override {
    // A key that was never put is ignored: set replaces documents but creates none. The copy keeps
    // the stored document apart from later changes to the caller's value.
    auto found = _documents.find(key->instanceId);
    if (found != _documents.end()) {
      found->second.second = Value::copy(value);
    }
  }
  // The whole document is replaced even where a finer difference could be applied, and the flag
  // has no effect.
  void diff(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
            const std::shared_ptr<Value const> &value, bool) override {
    set(attachment, key, value);
  }
  void update(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
              const std::shared_ptr<Path const> &, const std::shared_ptr<Value const> &) override {}
  void unionInSet(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                  const std::shared_ptr<Path const> &, const std::shared_ptr<ValueSet const> &) override {}
  void subtractInSet(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                     const std::shared_ptr<Path const> &, const std::shared_ptr<ValueSet const> &) override {}
  void unionInMap(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                  const std::shared_ptr<Path const> &, const std::shared_ptr<ValueMap const> &) override {}
  void subtractInMap(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                     const std::shared_ptr<Path const> &, const std::shared_ptr<ValueSet const> &) override {}
  void updateInMap(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                   const std::shared_ptr<Path const> &, const std::shared_ptr<ValueMap const> &) override {}
  void insertInXArray(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                      const std::shared_ptr<Path const> &, const UUId &, const UUId &,
                      const std::shared_ptr<Value const> &) override {}
  void updateInXArray(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                      const std::shared_ptr<Path const> &, const UUId &,
                      const std::shared_ptr<Value const> &) override {}
  void removeInXArray(const std::shared_ptr<Attachment> &, const std::shared_ptr<ValueKey const> &,
                      const std::shared_ptr<Path const> &, const UUId &) override {}

private:
  std::shared_ptr<Attachment> _attachment;
  // The key object is kept beside its document because the map's own index is just the instance
  // id, and keys() has to hand back full keys.
  std::map<UUId, std::pair<std::shared_ptr<ValueKey>, std::shared_ptr<Value>>> _documents;
};

// Gives the void instance whatever it receives, so it can serve under prototypes with different
// parameters.
class Rename : public AttachmentMutatingFunction {
public:
  using AttachmentMutatingFunction::AttachmentMutatingFunction;

protected:
  std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentMutating> &, const Values &) const override {
    return ValueVoid::Instance();
  }
};

// Returns null on purpose, which reaches the result check that call makes after _call.
class Nothing : public AttachmentGettingFunction {
public:
  using AttachmentGettingFunction::AttachmentGettingFunction;

protected:
  std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentGetting> &, const Values &) const override {
    return nullptr;
  }
};

// The attachment is a member because _call receives only the store and the arguments, and keys()
// needs to be told which attachment to list.
class Count : public AttachmentGettingFunction {
public:
  Count(std::shared_ptr<FunctionPrototype> prototype, std::shared_ptr<Attachment> attachment)
      : AttachmentGettingFunction(std::move(prototype), ""), _attachment(std::move(attachment)) {}

protected:
  std::shared_ptr<Value> _call(const std::shared_ptr<AttachmentGetting> &store,
                               const Values &) const override {
    return ValueUInt64::make(store->keys(_attachment)->size());
  }

private:
  std::shared_ptr<Attachment> _attachment;
};

// Members are initialised in the order they are declared: item needs defs, and doc needs both.
// Reordering them would use a pointer before it is set.
struct Docs {
  std::shared_ptr<Definitions> defs = Definitions::make();
  std::shared_ptr<TypeConcept> item = defs->createConcept(Shop, "Item", "");
  std::shared_ptr<Attachment> doc = defs->createAttachment(Shop, "doc", item, TypeString::Instance(), "");
};

} // namespace

TEST(AttachmentFunction, CallsTextsAndPool) {
  Docs d;
  auto store = std::make_shared<MemoryStore>(d.doc);
  store->put(d.doc->createKey(), ValueString::make("a"));
  auto count = std::make_shared<Count>(FunctionPrototype::make("count", {}, TypeUInt64::Instance()), d.doc);
  // The store appears as the first parameter in the text although the prototype declares none. Its
  // name and type tell a getting function from a mutating one.
  EXPECT_EQ(count->representation(), "count(attachment_getting: AttachmentGetting) -> uint64");
  EXPECT_EQ(ValueUInt64::cast(count->call(store, {}))->value, 1u);
  // The store is checked before _call runs; Count would otherwise call keys through a null
  // pointer.
  expectError([&] { count->call(nullptr, {}); }, "ContainerErrors", 0);
  // The store does not count as an argument, so one extra value is reported as 1 against 0. Count
  // ignores its arguments, so the refusal comes from call.
  expectError([&] { count->call(store, {ValueInt32::make(1)}); }, "FunctionErrors", 10,
              "call of count, expects 0 argument(s), got 1.");

  auto nothing = std::make_shared<Nothing>(FunctionPrototype::make("nothing", {}, TypeVoid::Instance()), "");
  expectError([&] { nothing->call(store, {}); }, "ContainerErrors", 0,
              "Unexpected null value [checkResult.nothing].");

  auto rename = std::make_shared<Rename>(
      FunctionPrototype::make("set_name", {{"name", TypeString::Instance()}}, TypeVoid::Instance()), "");
  EXPECT_EQ(rename->representation(),
            "set_name(attachment_mutating: AttachmentMutating, name: string) -> void");
  auto unnamed = std::make_shared<Rename>(
      FunctionPrototype::make("f", {{"", TypeString::Instance()}}, TypeVoid::Instance()), "");
  // An empty parameter name is kept as it is, which leaves the separator followed directly by the
  // colon.
  EXPECT_EQ(unnamed->representation(), "f(attachment_mutating: AttachmentMutating, : string) -> void");
  // Shared pointers compare by address, so this asks for the very same void instance, not just an
  // equal value.
  EXPECT_EQ(rename->call(store, {ValueString::make("x")}), ValueVoid::Instance());

  auto pool = AttachmentFunctionPool::make(UUId::create(), "docs", "");
  pool->add(rename);
  pool->add(count);
  // The pool lists functions in the order they were added: set_name comes before count, which
  // sorting by name would reverse.
  EXPECT_EQ(pool->functions(), (std::vector<std::shared_ptr<AttachmentFunction>>{rename, count}));
  expectError([&] { pool->add(count); }, "AttachmentFunctionErrors", 0,
              "function count is already registered.", "Tavik.AttachmentFunctionPool");
  expectError([&] { pool->check("zap"); }, "AttachmentFunctionErrors", 1, "unregistered function zap.");
  expectError([&] { pool->add(nullptr); }, "ContainerErrors", 0, "Unexpected null value [add].");
  // The refused duplicate and the refused null left nothing behind, so the two functions added
  // first are still the whole list.
  EXPECT_EQ(pool->functions().size(), 2u);

  auto collector = d.defs->collector();
  collector->collectAttachmentFunctions("test", pool->functions());
  // The prototypes mention only string, uint64 and void. The Item concept behind the attachment
  // that Count holds is not part of a prototype, so no concept is collected.
  EXPECT_TRUE(collector->conceptRuntimeIds().empty());
}

TEST(AttachmentGettingHelper, DiffKeys) {
  Docs d;
  auto current = std::make_shared<MemoryStore>(d.doc);
  auto other = std::make_shared<MemoryStore>(d.doc);
  // Four keys cover the four outcomes: one in each store alone, one in both with equal documents
  // and one in both with different documents.
  auto onlyCurrent = d.doc->createKey(), onlyOther = d.doc->createKey();
  auto same = d.doc->createKey(), changed = d.doc->createKey();
  current->put(onlyCurrent, ValueString::make("1"));
  other->put(onlyOther, ValueString::make("2"));
  // The two "s" documents are separate objects, so the key lands in sameKeys only if documents are
  // compared by content.
  current->put(same, ValueString::make("s"));
  other->put(same, ValueString::make("s"));
  current->put(changed, ValueString::make("old"));
  other->put(changed, ValueString::make("new"));

  auto diff = AttachmentGettingHelper::diffKeys(current, other, d.doc);
  // The size is tested first, so begin() is never dereferenced on an empty set.
  auto only = [](const std::shared_ptr<ValueSet> &set, const std::shared_ptr<ValueKey> &key) {
    return set->size() == 1 && set->elements().begin()->get()->equal(key);
  };
  EXPECT_TRUE(only(diff.addedKeys, onlyOther));
  EXPECT_TRUE(only(diff.removedKeys, onlyCurrent));
  EXPECT_TRUE(only(diff.differentKeys, changed));
  EXPECT_TRUE(only(diff.sameKeys, same));
  // Added means present in the second store and absent from the first, so swapping the stores
  // swaps added and removed.
  auto swapped = AttachmentGettingHelper::diffKeys(other, current, d.doc);
  EXPECT_TRUE(only(swapped.addedKeys, onlyCurrent));
  EXPECT_TRUE(only(swapped.removedKeys, onlyOther));
  auto self = AttachmentGettingHelper::diffKeys(current, current, d.doc);
  // The current store holds three keys: its own, the same one and the changed one. Against itself
  // all of them are the same.
  EXPECT_EQ(self.sameKeys->size(), 3u);
  EXPECT_EQ(self.addedKeys->size() + self.removedKeys->size() + self.differentKeys->size(), 0u);
  expectError([&] { AttachmentGettingHelper::diffKeys(nullptr, other, d.doc); }, "ContainerErrors", 0);
}

} // namespace test_attachment_functions
