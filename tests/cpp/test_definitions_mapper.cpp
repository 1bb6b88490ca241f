/*
 * Checks how a mapper carries types, values and attachments from one registry into another by
 * matching names, since runtime ids differ between the two. Pairing happens when the mapper is
 * made, so a name absent from the target fails there, before anything is mapped.
 */
#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsMapper.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"
#include "catalog_test_support.h"
#include "defs_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace test_definitions_mapper {

using namespace Tavik;
using DefsTest::Catalog;
using DefsTest::Shop;
using DefsTest::Store;

TEST(DefinitionsMapper, MapsTypesValuesAndAttachmentsByName) {
  Catalog source;
  Catalog target(Store); // same names, another namespace id: other runtime ids
  EXPECT_NE(source.point->runtimeId, target.point->runtimeId);
  auto mapper = DefinitionsMapper::make(source.defs, target.defs);
  EXPECT_EQ(mapper->type(source.point), target.point);
  auto vectorType = mapper->type(TypeVector::make(source.shape));
  EXPECT_EQ(vectorType->runtimeId, TypeVector::make(target.shape)->runtimeId);
  EXPECT_EQ(mapper->type(TypeInt32::Instance()), TypeInt32::Instance());

  // The key is typed on item but holds a book, so the mapper has to translate the concept inside
  // the value as well as the structure around it. The instance id belongs to neither registry and
  // must come through unchanged.
  auto shape = ValueStructure::make(source.shape);
  const UUId instance = UUId::create();
  shape->set("owner", ValueKey::make(TypeKey::make(source.item), source.book, instance));
  auto mapped = ValueStructure::cast(mapper->value(shape));
  EXPECT_EQ(mapped->type(), target.shape);
  auto key = ValueKey::cast(mapped->at("owner"));
  EXPECT_EQ(key->instanceId, instance);
  EXPECT_EQ(key->typeConcept->runtimeId, target.book->runtimeId);

  auto doc = source.defs->attachments().front();
  EXPECT_EQ(mapper->attachment(doc)->identifier(), doc->identifier());

  // The invalid key is paired with nothing.
  auto invalid = ValueStructure::make(source.shape);
  try {
    mapper->value(invalid);
    FAIL();
  } catch (const std::out_of_range &error) {
    EXPECT_STREQ(error.what(), "map::at:  key not found");
  }
}

// A value is mapped through its binary form: one holding more values that
// take no byte than that form lets the reader take is refused with the
// limit, and one within it maps whole.
TEST(DefinitionsMapper, EmptyRecordsPastTheBudgetAreRefusedWithTheLimit) {
  Catalog source;
  Catalog target(Store);
  auto mapper = DefinitionsMapper::make(source.defs, target.defs);
  auto empties = [](uint64_t count) {
    auto vector = ValueVector::cast(Value::create(TypeVector::make(TypeTuple::make({}))));
    vector->resize(count);
    return vector;
  };
  // An empty tuple writes no byte, so each element counts against the budget: 1 << 20 = 1048576
  // elements still map, and one more makes the 1048577 named in the error.
  const uint64_t budget = uint64_t(1) << 20;
  EXPECT_TRUE(mapper->value(empties(budget))->equal(empties(budget)));
  TestSupport::expectError(
      [&] { mapper->value(empties(budget + 1)); }, "StreamErrors", 6,
      "the data holds 1048577 values that take no byte, past the limit of 1048576 [value].",
      "Tavik.DefinitionsMapper");
}

// The target has the concepts and the club but no enumeration or structure. Naming Shop::Color
// shows that enumerations are paired before structures; changing that order changes the message.
TEST(DefinitionsMapper, PairingNamesTheFirstMissingText) {
  Catalog source;
  auto target = Definitions::make();
  auto item = target->createConcept(Shop, "Item", "");
  target->createConcept(Shop, "Book", item, "");
  target->createClub(Shop, "Media", "");
  try {
    DefinitionsMapper::make(source.defs, target);
    FAIL();
  } catch (const std::logic_error &error) {
    // std::out_of_range is also a std::logic_error, so a failed map lookup would land in this
    // handler too; only the exact text tells them apart.
    EXPECT_STREQ(error.what(), "enumeration not found Shop::Color");
  }
}

} // namespace test_definitions_mapper
