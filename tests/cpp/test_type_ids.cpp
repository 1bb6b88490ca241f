/*
 * Checks what a runtime id is derived from. One test compares built-in and composed types with
 * literal id texts, while the others compare ids with each other to show which parts of a
 * definition count. Member order, kind, namespace id, case names and defaults change an id;
 * documentation and the name of the namespace do not. User types are hashed straight through
 * TypeHasher from a name and a descriptor, and some results are matched against the runtimeId of a
 * finished type.
 */
#include "Tavik_TypeAny.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueScalar.h"
#include "type_test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

namespace test_type_ids {

using namespace Tavik;

namespace {
std::shared_ptr<Type> i64() { return TypeInt64::Instance(); }
std::shared_ptr<Type> str() { return TypeString::Instance(); }
} // namespace

// Ids are stored in files and exchanged with peers: these values are fixed.
TEST(RuntimeIds, PinnedValues) {
  struct Case {
    std::shared_ptr<Type> type;
    std::string id;
  };
  const std::vector<Case> cases = {
      {i64(), "b6b5549c-282e-7c7d-00e2-eda90d060364"},
      {TypeAny::Instance(), "7f27cd44-482d-67ce-4a3a-e80a61b26bed"},
      {TypeVector::make(i64()), "a4416dc4-c316-5ed7-7adb-9eef5ac070ab"},
      {TypeVec::make(TypeFloat::Instance(), 3), "f06ed0e4-7902-caf5-5c1b-7924ca331a66"},
      {TypeMap::make(str(), i64()), "e40e3789-cbae-1781-6c0c-90cd144877be"},
      {TypeTuple::make({str(), i64()}), "a2f52166-114b-59b5-df23-40cb6d667180"},
      {TypeOptional::make(str()), "31c6b272-1fd4-f670-c57d-ef26eb5cef6c"},
  };
  // The representation is streamed so that a failure names the type whose id moved.
  for (const auto &c : cases)
    EXPECT_EQ(c.type->runtimeId.uuidString(), c.id) << c.type->representation();
}

TEST(RuntimeIds, OrderAndKindMatter) {
  auto a = str(), b = i64();
  // Two separate make calls must agree, so the id follows from the members and not from the
  // object.
  EXPECT_EQ(TypeTuple::make({a, b})->runtimeId, TypeTuple::make({a, b})->runtimeId);
  EXPECT_NE(TypeTuple::make({a, b})->runtimeId, TypeTuple::make({b, a})->runtimeId);
  EXPECT_NE(TypeVariant::make({a, b})->runtimeId, TypeVariant::make({b, a})->runtimeId);
  EXPECT_NE(TypeVariant::make({a, b})->runtimeId, TypeTuple::make({a, b})->runtimeId);
  // hashVariant takes the bare member list and must give the id that the finished variant carries.
  EXPECT_EQ(TypeHasher::hashVariant({a, b}), TypeVariant::make({a, b})->runtimeId);
}

TEST(RuntimeIds, UserTypes) {
  const NameSpace &geo = TypeTest::geo();
  const TypeName shape(geo, "Shape");
  // Without a parent, a concept gets the same id as a club of that name, so the id alone cannot
  // tell these two kinds apart.
  EXPECT_EQ(TypeHasher::hashConcept(shape, nullptr), TypeHasher::hashClub(shape));
  EXPECT_NE(TypeHasher::hashConcept(shape, TypeTest::concept_("Root")),
            TypeHasher::hashConcept(shape, nullptr));
  // Only the namespace id counts, never its name.
  EXPECT_EQ(TypeHasher::hashClub(TypeName(NameSpace(geo.uuid, "Renamed"), "Shape")),
            TypeHasher::hashClub(shape));
  // The texts are the same as for shape, but the random namespace id must change the result.
  EXPECT_NE(TypeHasher::hashClub(TypeName(NameSpace(UUId::create(), "Geo"), "Shape")),
            TypeHasher::hashClub(shape));

  // Each pair is a case name and its documentation. A new descriptor is built per call, so no case
  // leaks from one id into the next.
  auto enumId = [&](std::vector<std::pair<std::string, std::string>> cases) {
    auto d = TypeEnumerationDescriptor::make("Color", "doc");
    for (const auto &c : cases)
      d->addCase(c.first, c.second);
    return TypeHasher::hashEnumeration(TypeName(geo, "Color"), d);
  };
  const UUId color = enumId({{"red", ""}, {"green", ""}});
  EXPECT_EQ(enumId({{"red", "other doc"}, {"green", "x"}}), color);
  EXPECT_NE(enumId({{"green", ""}, {"red", ""}}), color);
  EXPECT_NE(enumId({{"red", ""}, {"blue", ""}}), color);

  // The text goes to both the struct and its field x, so one argument varies both documentations.
  auto structId = [&](const std::string &doc) {
    auto d = TypeStructureDescriptor::make("Point", doc);
    d->addField("x", TypeInt32::Instance(), doc);
    d->addField("tags", TypeVector::make(str()), "");
    return TypeHasher::hashStructure(TypeName(geo, "Point"), d);
  };
  EXPECT_EQ(structId("a"), structId("b"));
  EXPECT_EQ(TypeTest::structure("Point", {{"x", TypeInt32::Instance()}, {"tags", TypeVector::make(str())}})
                ->runtimeId,
            structId(""));
}

TEST(RuntimeIds, StructureDefaultsEnterThroughTheValueWriter) {
  // The default enters in its binary value form: md5(namespace id, name, field
  // name, int32's type form 08, then the int32 0 as four bytes).
  auto d = TypeStructureDescriptor::make("Counter", "");
  // Passing a value instead of a type gives the field its type and its default in one step.
  d->addField("count", ValueInt32::Zero(), "");
  EXPECT_EQ(TypeHasher::hashStructure(TypeName(TypeTest::geo(), "Counter"), d).uuidString(),
            "35858a55-90bb-f48a-8402-f0b4b3f3f0e8");
  // The same field without a default has another id, so adding or dropping a default changes the
  // identity of a struct.
  auto plain = TypeStructureDescriptor::make("Counter", "");
  plain->addField("count", TypeInt32::Instance(), "");
  EXPECT_EQ(TypeHasher::hashStructure(TypeName(TypeTest::geo(), "Counter"), plain).uuidString(),
            "6051602e-a94a-3d25-2231-e1a77bd4ede9");
}

} // namespace test_type_ids
