// The blob ids that values, paths and opcode lists refer to.
#include "Tavik_Blob.h"
#include "Tavik_BlobIdCollector.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_Path.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueXArray.h"

#include "type_test_types.h"

#include <gtest/gtest.h>

namespace test_blob_id_collector {

using namespace Tavik;

namespace {

// The id follows from the text's bytes under a fixed layout, so the same text always gives the
// same id. Tests can name ids by short strings and build the expected sets from them.
BlobId idOf(const std::string &text) {
  return BlobId(BlobLayout::parse("uchar-1"),
                Blob(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

std::shared_ptr<Value> blobIdValue(const std::string &text) { return ValueBlobId::make(idOf(text)); }

} // namespace

TEST(BlobIdCollector, FindsTheIdsThatTheTypesCanHold) {
  auto file =
      TypeTest::structure("File", {{"content", TypeBlobId::Instance()}, {"name", TypeString::Instance()}});
  auto plain = TypeTest::structure("Plain", {{"name", TypeString::Instance()}});
  auto byId = TypeMap::make(TypeBlobId::Instance(), TypeString::Instance());
  auto byName = TypeMap::make(TypeString::Instance(), TypeBlobId::Instance());
  auto maybe = TypeOptional::make(TypeBlobId::Instance());
  auto xarray = TypeXArray::make(TypeBlobId::Instance());

  auto document = ValueStructure::make(file);
  document->set("content", blobIdValue("a"));
  document->set("name", ValueString::make("a.txt"));
  // The name field is left unset, because the collector should find nothing in this type in any
  // case.
  auto plainDocument = ValueStructure::make(plain);
  auto keys = ValueMap::make(byId);
  keys->set(blobIdValue("a"), ValueString::make("first"));
  keys->set(blobIdValue("b"), ValueString::make("second"));
  // Two keys lead to the same id; the result is a set, so the id is expected once.
  auto values = ValueMap::make(byName);
  values->set(ValueString::make("first"), blobIdValue("a"));
  values->set(ValueString::make("again"), blobIdValue("a"));
  auto positions = ValueXArray::make(xarray);
  positions->append(blobIdValue("a"));
  // append returns the id of the new position, which is needed to disable it. The value "b" then
  // belongs to a position that is no longer enabled, so only "a" is expected from this array.
  const UUId hidden = positions->append(blobIdValue("b"));
  positions->disablePosition(hidden);

  struct Case {
    std::string name;
    std::shared_ptr<Value const> value;
    std::set<BlobId> expected;
  };
  // Empty holders and the invalid id must add nothing, rather than fail or put an all-zero id in
  // the result. A string is not taken for an id, even when its text is one that idOf was given.
  const std::vector<Case> cases = {
      {"a structure's blob_id field", document, {idOf("a")}},
      {"a structure without one", plainDocument, {}},
      {"the invalid id", ValueBlobId::Invalid(), {}},
      {"an any holding an id", ValueAny::make(blobIdValue("c")), {idOf("c")}},
      {"a nil any", ValueAny::make(nullptr), {}},
      {"a nil optional", ValueOptional::make(maybe), {}},
      {"an optional holding an id", ValueOptional::make(maybe, blobIdValue("d")), {idOf("d")}},
      {"map keys", keys, {idOf("a"), idOf("b")}},
      {"map values, repeated", values, {idOf("a")}},
      {"an xarray's enabled positions only", positions, {idOf("a")}},
      {"a string", ValueString::make("a"), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlobIdCollector::collect(c.value), c.expected);
  }
  // This question is put to the type, without a value. The File structure has a blob_id field and
  // Plain has none, while an any can hold whatever it is given and so has to answer true.
  EXPECT_TRUE(BlobIdCollector::useBlobId(file));
  EXPECT_FALSE(BlobIdCollector::useBlobId(plain));
  EXPECT_TRUE(BlobIdCollector::useBlobId(TypeAny::Instance()));
}

TEST(BlobIdCollector, WalksOpcodePathsAndPayloads) {
  const ValueOpcodeKey key(UUId::create(), UUId::create(), UUId::create());
  // A path entry carries a value of its own, so a path can refer to a blob even when the value
  // written there does not.
  auto path = Path::makeEntry(blobIdValue("key"));
  ValueOpcodes opcodes = {
      ValueOpcodeDocumentSet::make(key, blobIdValue("set")),
      ValueOpcodeDocumentUpdate::make(key, path, blobIdValue("update")),
      ValueOpcodeXArrayInsert::make(key, Path::makeKey(blobIdValue("insert")), UUId(), UUId::create()),
      ValueOpcodeDocumentUpdate::make(key, Path::makeField("name"), ValueString::make("x")),
  };
  // The first opcode gives its payload, the second both its path entry and its payload, and the
  // third the key in its path. The last one has a field name and a string, which add nothing: four
  // ids in all.
  EXPECT_EQ(BlobIdCollector::collect(opcodes),
            (std::set<BlobId>{idOf("set"), idOf("key"), idOf("update"), idOf("insert")}));
  EXPECT_EQ(BlobIdCollector::collect(std::shared_ptr<Path const>(path)), std::set<BlobId>{idOf("key")});
  EXPECT_TRUE(BlobIdCollector::collect(std::shared_ptr<ValueProgram const>(ValueProgram::make())).empty());
  // A program wrapping the same opcodes has to lead to the same four ids, while an empty program
  // leads to none.
  EXPECT_EQ(BlobIdCollector::collect(std::shared_ptr<ValueProgram const>(ValueProgram::make(opcodes))).size(),
            4u);
}

TEST(BlobIdCollector, DeepValuesAreWalkedWithoutRecursion) {
  // The id sits under 200000 nested any values. A walk that made one call per level could exhaust
  // the call stack long before reaching it.
  std::shared_ptr<Value> value = blobIdValue("deep");
  for (int i = 0; i < 200000; ++i) {
    value = ValueAny::make(value);
  }
  EXPECT_EQ(BlobIdCollector::collect(std::shared_ptr<Value const>(value)), std::set<BlobId>{idOf("deep")});
  // Torn down from the outside in, without recursion through the nesting.
  while (value && value->typeCode() == TypeCode::Any) {
    // The inner value is held before the outer one is let go. Each assignment then frees a single
    // shell; dropping the outermost one directly would destroy the whole chain through nested
    // destructors.
    std::shared_ptr<Value> inner = std::static_pointer_cast<ValueAny>(value)->unwrap();
    value = std::move(inner);
  }
}

} // namespace test_blob_id_collector
