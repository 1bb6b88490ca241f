/*
 * Tests the user-defined types: concepts and clubs, enumerations and structs with their
 * descriptors, and the sorters that place a type after the types it needs. A descriptor is filled
 * first and then handed to make, and the tests check that the finished type does not follow later
 * additions. The order of sorted types depends on their ids, so helpers build types with chosen
 * ids instead of hashed ones. Errors are checked by numeric code through expectTypeError, and in
 * many places by message as well.
 */
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeConceptDependency.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructureDependency.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "type_test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace test_type_user {

using namespace Tavik;
using TypeTest::expectTypeError;
using TypeTest::fake;

namespace {

std::shared_ptr<Type> i32() { return TypeInt32::Instance(); }
std::shared_ptr<Type> str() { return TypeString::Instance(); }

// An id whose first byte is b, for tests that need a known id order.
UUId idOf(uint8_t b) {
  UUId::Bytes bytes{};
  bytes[0] = b;
  return UUId(bytes);
}

// The id is set by hand and not hashed from the name, so a test can give a parent a larger or a
// smaller id than its child. The number also enters the name: 3 gives Geo::C3.
std::shared_ptr<TypeConcept> conceptWithId(uint8_t b, const std::shared_ptr<TypeConcept> &parent = nullptr) {
  return TypeConcept::make(TypeName(TypeTest::geo(), "C" + std::to_string(b)), idOf(b), parent, "");
}

// Like conceptWithId, but for structs: the id comes from b alone, so two structs with the same b
// but other fields would share one id.
std::shared_ptr<TypeStructure> structureWithId(uint8_t b, const std::vector<TypeTest::Field> &fields) {
  auto descriptor = TypeStructureDescriptor::make("S" + std::to_string(b), "");
  for (const auto &f : fields)
    descriptor->addField(f.name, f.type, "");
  return TypeStructure::make(TypeName(TypeTest::geo(), descriptor->name()), idOf(b), descriptor);
}

// Reduces a sorted list to the first byte of each id, which is the only byte idOf sets, so an
// expected order can be written as plain numbers.
template <class T> std::vector<uint8_t> firstBytes(const std::vector<std::shared_ptr<T>> &types) {
  std::vector<uint8_t> result;
  for (const auto &t : types)
    result.push_back(t->runtimeId.bytes()[0]);
  return result;
}

} // namespace

// The chain is R, then S below R, then T below S. Membership runs upwards only: T is a member of
// R, but R is not a member of S.
TEST(TypeConcept, MembershipWalksParentsById) {
  auto r = TypeTest::concept_("R");
  auto s = TypeTest::concept_("S", r);
  auto t = TypeTest::concept_("T", s);
  EXPECT_TRUE(r->isMember(r));
  EXPECT_FALSE(r->isMember(s));
  EXPECT_TRUE(t->isMember(t));
  EXPECT_TRUE(t->isMember(s));
  EXPECT_TRUE(t->isMember(r));
  EXPECT_FALSE(s->isMember(t));
  // The twin is another object with the id of R. T must still count as its member, which a
  // comparison of pointers would miss.
  auto twin = TypeConcept::make(r->typeName(), r->runtimeId, nullptr, "another object");
  EXPECT_TRUE(t->isMember(twin));
  EXPECT_EQ(t->parent(), s);
  EXPECT_EQ(t->representation(), "Geo::T");
  // descriptionIn leaves out the namespace prefix when the type lives in the namespace passed in.
  EXPECT_EQ(t->descriptionIn(TypeTest::geo()), "T");
}

TEST(TypeConcept, InvalidIsShared) {
  auto invalid = TypeConcept::Invalid();
  // Comparing the shared pointers checks that both calls return one object, so code may test for
  // the invalid concept by pointer.
  EXPECT_EQ(invalid, TypeConcept::Invalid());
  EXPECT_FALSE(invalid->runtimeId.isValid());
  EXPECT_EQ(invalid->representation(), "Invalid");
  EXPECT_EQ(invalid->parent(), nullptr);
  EXPECT_EQ(invalid->documentation(), "The invalid concept for default initialization.");
}

TEST(TypeClub, MembersCopiesAndCasts) {
  auto shapes = TypeTest::club("Shapes");
  EXPECT_TRUE(shapes->members().empty());
  auto c3 = conceptWithId(3), c1 = conceptWithId(1), c2 = conceptWithId(2);
  shapes->registerMembership(c3);
  shapes->registerMembership(c1);
  shapes->registerMembership(c2);
  // c1 is registered a second time, and the twin below brings the same id under another name.
  // Neither adds a member, and the object registered first stays in place.
  shapes->registerMembership(c1);
  auto twin = TypeConcept::make(TypeName("other"), c1->runtimeId, nullptr, "");
  shapes->registerMembership(twin);
  // Members come out by id and not by registration: 3, 1, 2 went in and 1, 2, 3 is listed.
  EXPECT_EQ(firstBytes(shapes->members()), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(shapes->members()[0], c1);
  EXPECT_TRUE(shapes->isMember(twin));
  // Concept 4 has the member c1 as its parent, yet the club does not count it: isMember of a club
  // looks at the registered ids only and does not climb to parents.
  EXPECT_FALSE(shapes->isMember(conceptWithId(4, c1)));

  auto copy = shapes->copy();
  EXPECT_EQ(copy->runtimeId, shapes->runtimeId);
  EXPECT_EQ(copy->members(), shapes->members());
  // The copy starts with the same member objects but has a list of its own, so this addition must
  // not reach the original.
  copy->registerMembership(conceptWithId(9));
  EXPECT_EQ(copy->members().size(), 4u);
  EXPECT_EQ(shapes->members().size(), 3u);

  EXPECT_EQ(shapes->description(), "Geo::Shapes");
  EXPECT_EQ(shapes->representationIn(TypeTest::geo()), "Shapes");
  // A failed cast has code 110 and names both the wanted kind and the type it got.
  expectTypeError([&] { TypeConcept::cast(shapes); }, 110, "expected concept, got Geo::Shapes [cast].");
  expectTypeError([&] { TypeClub::cast(c1); }, 110, "expected club, got Geo::C1 [cast].");
}

TEST(TypeConceptDependency, ParentsFirstWithTheGraphsTieBreaks) {
  EXPECT_TRUE(TypeConceptDependency::sort({}).empty());
  std::map<UUId, std::shared_ptr<TypeConcept>> roots;
  for (uint8_t b : {1, 2, 3})
    roots[idOf(b)] = conceptWithId(b);
  // Roots do not depend on each other, so only the tie-break counts, and it puts larger ids first:
  // 3, 2, 1.
  EXPECT_EQ(firstBytes(TypeConceptDependency::sort(roots)), (std::vector<uint8_t>{3, 2, 1}));

  // A < B < C < D; C's parent is B: D, B, C, A.
  auto a = conceptWithId(1), b = conceptWithId(2), c = conceptWithId(3, b), d = conceptWithId(4);
  // Descending ids alone would give 4, 3, 2, 1. Concept 3 has to wait for its parent 2 and then
  // goes before 1, which gives 4, 2, 3, 1.
  EXPECT_EQ(firstBytes(TypeConceptDependency::sort(
                {{a->runtimeId, a}, {b->runtimeId, b}, {c->runtimeId, c}, {d->runtimeId, d}})),
            (std::vector<uint8_t>{4, 2, 3, 1}));
  // A child with a smaller id than its parent still follows it.
  auto parent = conceptWithId(9), child = conceptWithId(5, parent);
  EXPECT_EQ(firstBytes(TypeConceptDependency::sort({{parent->runtimeId, parent}, {child->runtimeId, child}})),
            (std::vector<uint8_t>{9, 5}));
  // The parent of child is not a key of the map, so the sort throws. Callers must pass a set that
  // holds the parent of each concept in it.
  EXPECT_THROW(TypeConceptDependency::sort({{child->runtimeId, child}}), std::out_of_range);
}

TEST(TypeConceptDependency, LongChainsSortWithoutDeepRecursion) {
  // Each child has a smaller id than its parent, so the search meets the
  // leaf first and must climb the whole chain.
  std::map<UUId, std::shared_ptr<TypeConcept>> chain;
  std::shared_ptr<TypeConcept> parent;
  const uint32_t length = 3000;
  // Counts down so that the root gets the largest id, 3000, and the leaf gets 1. Each round uses
  // the concept made in the round before as its parent, and in the first round that is null.
  for (uint32_t i = length; i > 0; --i) {
    UUId::Bytes bytes{};
    // High byte first, so that byte order matches number order: 3000 becomes 0x0b, 0xb8. With the
    // low byte first, 256 would sort below 1.
    bytes[0] = static_cast<uint8_t>(i >> 8);
    bytes[1] = static_cast<uint8_t>(i);
    parent = TypeConcept::make(TypeName("C" + std::to_string(i)), UUId(bytes), parent, "");
    chain[parent->runtimeId] = parent;
  }
  const auto sorted = TypeConceptDependency::sort(chain);
  ASSERT_EQ(sorted.size(), length);
  // Starts at 1 because the root has no predecessor. Since the chain has no branches, each parent
  // must stand directly before its child.
  for (size_t i = 1; i < sorted.size(); ++i)
    EXPECT_EQ(sorted[i]->parent(), sorted[i - 1]);
}

TEST(TypeEnumeration, DescriptorBounds) {
  auto descriptor = TypeEnumerationDescriptor::make("Big", "");
  // 256 cases use the indexes 0 to 255, which is the full range of the uint8_t that check takes.
  for (int i = 0; i < 256; ++i)
    descriptor->addCase("c" + std::to_string(i), "");
  expectTypeError([&] { descriptor->addCase("new", ""); }, 31, "the enum cases are limited to 256.");
  // c0 is already defined, but the error is 31 and not 30: in a full descriptor the limit is
  // reported before the duplicate.
  expectTypeError([&] { descriptor->addCase("c0", ""); }, 31);
  EXPECT_EQ(descriptor->cases().size(), 256u);
  auto big = TypeEnumeration::make(TypeName("Big"), UUId(), descriptor);
  EXPECT_EQ(big->check("op", uint8_t(255))->name(), "c255");

  auto color = TypeEnumerationDescriptor::make("Color", "");
  color->addCase("red", "one");
  expectTypeError([&] { color->addCase("red", "two"); }, 30, "the case red is already defined.");
  // Case names are case-sensitive, so Red is accepted next to red. The refused second red above
  // leaves no entry behind, hence two cases.
  EXPECT_NO_THROW(color->addCase("Red", ""));
  EXPECT_EQ(color->cases().size(), 2u);
  EXPECT_EQ(color->description(), "{.red, .Red}:Color");
}

TEST(TypeEnumeration, LookupsAndTexts) {
  auto descriptor = TypeEnumerationDescriptor::make("Color", "doc");
  descriptor->addCase("red", "");
  descriptor->addCase("green", "");
  descriptor->addCase("blue", "");
  auto color = TypeEnumeration::make(TypeName(TypeTest::geo(), "Color"), UUId::create(), descriptor);
  // Added after make, so the type keeps its three cases. The list is its own, while the case
  // objects in it are shared with the descriptor, as the pointer comparison below shows.
  descriptor->addCase("later", "");
  EXPECT_EQ(color->cases().size(), 3u);
  EXPECT_EQ(color->cases()[0], descriptor->cases()[0]);
  EXPECT_EQ(color->documentation(), "doc");
  // index goes by name: a separately made case called blue is found at 2, although it is not the
  // object stored in the type.
  EXPECT_EQ(color->index(TypeEnumerationCase::make("blue", "separate")), 2);
  // query answers an unknown name with null, where check throws and puts the operation passed to
  // it in brackets at the end of the message.
  EXPECT_EQ(color->query("nope"), nullptr);
  EXPECT_EQ(color->check("op", "green")->name(), "green");
  expectTypeError([&] { color->check("op", "nope"); }, 33,
                  "the case nope is not defined for enum Geo::Color [op].");
  // The cast to uint8_t selects the lookup by index. Three cases allow 0 to 2, so 3 is the first
  // index refused.
  expectTypeError([&] { color->check("op", uint8_t(3)); }, 34,
                  "the index 3 is not defined for enum Geo::Color [op].");
  expectTypeError([&] { color->index(TypeEnumerationCase::make("later", "")); }, 33);
  EXPECT_EQ(color->representation(), "Geo::Color");
  EXPECT_EQ(color->representationIn(TypeTest::geo()), "Color");
  EXPECT_EQ(color->description(), "{.red, .green, .blue}:Geo::Color");
  EXPECT_EQ(color->descriptionIn(TypeTest::geo()), "{.red, .green, .blue}:Color");

  // An enum without cases can be made and described, but even index 0 is refused.
  auto empty = TypeEnumeration::make(TypeName(TypeTest::geo(), "None"), UUId(),
                                     TypeEnumerationDescriptor::make("x", ""));
  EXPECT_EQ(empty->description(), "{}:Geo::None");
  expectTypeError([&] { empty->check("op", uint8_t(0)); }, 34);
  // A type in the global namespace has no prefix in its texts.
  auto global = TypeTest::enumeration("Flag", {"on"}, NameSpace::Global());
  EXPECT_EQ(global->description(), "{.on}:Flag");
  expectTypeError([&] { TypeEnumeration::cast(i32()); }, 110, "expected enum, got int32 [cast].");
}

TEST(TypeStructure, AddFieldChecksInOrder) {
  auto d = TypeStructureDescriptor::make("P", "");
  expectTypeError([&] { d->addField("copy", TypeVoid::Instance(), ""); }, 43,
                  "the type void for field copy is not supported.");
  // A concept cannot be the type of a field, and neither can any_concept. A key of a concept can,
  // as the field k below shows.
  expectTypeError([&] { d->addField("x", TypeTest::concept_("Shape"), ""); }, 1);
  expectTypeError([&] { d->addField("x", TypeAnyConcept::Instance(), ""); }, 1);
  EXPECT_NO_THROW(d->addField("k", TypeKey::make(TypeTest::concept_("Shape")), ""));
  // These types are refused only as the type of a default value. A blob field without a default is
  // accepted further down.
  for (const std::shared_ptr<Type> &code : std::vector<std::shared_ptr<Type>>{
           TypeBlob::Instance(), TypeBlobId::Instance(), TypeCommitId::Instance()}) {
    expectTypeError([&] { d->addField("x", fake(code, "v"), ""); }, 42);
  }
  expectTypeError([&] { d->addField("x", fake(TypeAny::Instance(), "v"), ""); }, 42,
                  "the type any for field x does not support default value initialization.");
  expectTypeError([&] { d->addField("x", fake(TypeVariant::make({i32()}), "v"), ""); }, 42);
  expectTypeError([&] { d->addField("x", fake(TypeAnyConcept::InstanceTypeKey(), "v"), ""); }, 42);
  EXPECT_NO_THROW(d->addField("data", TypeBlob::Instance(), ""));
  expectTypeError([&] { d->addField("hash", i32(), ""); }, 120, "the  term hash is a reserved for struct.");
  expectTypeError([&] { d->addField("class", fake(i32(), "0"), ""); }, 120);
  // The four-argument form applies the same check for reserved names.
  expectTypeError([&] { d->addField("def", i32(), nullptr, ""); }, 120);
  expectTypeError([&] { d->addField("data", i32(), ""); }, 40, "the field data is already defined.");
  d->addField("count", fake(i32(), "0"), "");
  std::vector<uint64_t> indexes;
  for (const auto &f : d->fields())
    indexes.push_back(f->index());
  // Only k, data and count were accepted, and their indexes are 0, 1 and 2: a refused call neither
  // leaves a field behind nor uses up an index.
  EXPECT_EQ(indexes, (std::vector<uint64_t>{0, 1, 2}));
  // count was added with a default only, so its type is taken from that value.
  EXPECT_EQ(d->fields()[2]->type(), i32());
  EXPECT_EQ(d->fields()[2]->description(), "count:int32=0");
  EXPECT_EQ(d->description(), "{k:key<Geo::Shape>, data:blob, count:int32=0}:P");
}

TEST(TypeStructure, LookupsTextsAndCompactness) {
  auto other = TypeTest::structure("Other", {{"x", i32()}});
  auto d = TypeStructureDescriptor::make("Point", "doc");
  d->addField("x", fake(i32(), "0"), "");
  d->addField("y", fake(i32(), "0"), "");
  d->addField("tag", str(), "");
  d->addField("other", other, "");
  auto point = TypeStructure::make(TypeName(TypeTest::geo(), "Point"), UUId::create(), d);
  // Comes after make, so the struct keeps four fields, just as an enum keeps its cases.
  d->addField("later", i32(), "");
  EXPECT_EQ(point->fields().size(), 4u);
  EXPECT_EQ(point->description(), "{x:int32=0, y:int32=0, tag:string, other:Other}:Geo::Point");
  // The namespace is passed on to the types of the fields: inside Geo both Point and Other lose
  // their prefix, and seen from the global namespace both keep it.
  EXPECT_EQ(point->descriptionIn(TypeTest::geo()), "{x:int32=0, y:int32=0, tag:string, other:Other}:Point");
  EXPECT_EQ(point->descriptionIn(NameSpace::Global()),
            "{x:int32=0, y:int32=0, tag:string, other:Geo::Other}:Geo::Point");
  EXPECT_EQ(point->fields()[3]->description(), "other:Geo::Other");
  EXPECT_EQ(point->query("nope"), nullptr);
  EXPECT_EQ(point->check("y")->index(), 1u);
  expectTypeError([&] { point->check("nope"); }, 41, "the field nope is not defined in struct Geo::Point.");
  expectTypeError([&] { TypeStructure::cast(i32()); }, 110, "expected struct, got int32 [cast].");

  // Structs with no fields or only int32 and bool fields are compact. A string, an enum or a
  // nested struct ends that, even when the nested struct holds just one int32.
  EXPECT_TRUE(TypeTest::structure("E", {})->isCompact());
  EXPECT_EQ(TypeTest::structure("E", {})->description(), "{}:Geo::E");
  EXPECT_TRUE(TypeTest::structure("C", {{"a", i32()}, {"b", TypeBool::Instance()}})->isCompact());
  EXPECT_FALSE(TypeTest::structure("C", {{"a", i32()}, {"b", str()}})->isCompact());
  EXPECT_FALSE(TypeTest::structure("C", {{"a", TypeTest::enumeration("E", {"a"})}})->isCompact());
  EXPECT_FALSE(TypeTest::structure("C", {{"a", other}})->isCompact());
}

// Short lists are searched name by name, longer ones through an index: both
// find every name, refuse every name already used, and a type keeps finding
// its own names when its descriptor grows afterwards.
TEST(TypeStructure, LongAndShortListsFindTheSameNames) {
  // 0 and 1 cover the empty and the single list, 40 a long one.
  for (const size_t count : {size_t(0), size_t(1), size_t(8), size_t(9), size_t(10), size_t(40)}) {
    SCOPED_TRACE(count);
    auto fields = TypeStructureDescriptor::make("Wide", "");
    auto cases = TypeEnumerationDescriptor::make("Many", "");
    for (size_t i = 0; i < count; ++i) {
      fields->addField("f" + std::to_string(i), i32(), "");
      cases->addCase("c" + std::to_string(i), "");
      // Retries every name added so far after each step, so duplicates are refused at each length
      // on the way up. For 40 names that makes 820 refused calls per descriptor.
      for (size_t j = 0; j <= i; ++j) {
        expectTypeError([&] { fields->addField("f" + std::to_string(j), str(), ""); }, 40);
        expectTypeError([&] { cases->addCase("c" + std::to_string(j), ""); }, 30);
      }
    }
    auto wide = TypeStructure::make(TypeName(TypeTest::geo(), "Wide"), UUId::create(), fields);
    auto many = TypeEnumeration::make(TypeName(TypeTest::geo(), "Many"), UUId::create(), cases);
    // From here on the descriptors know a name that the types made above must not find.
    fields->addField("later", i32(), "");
    cases->addCase("later", "");
    for (size_t i = 0; i < count; ++i) {
      const std::string field = "f" + std::to_string(i);
      ASSERT_NE(wide->query(field), nullptr);
      EXPECT_EQ(wide->query(field)->index(), i);
      // find returns a plain pointer to the very field object that the list holds.
      EXPECT_EQ(wide->find(field), wide->fields()[i].get());
      EXPECT_EQ(many->check("op", "c" + std::to_string(i)), many->cases()[i]);
      EXPECT_EQ(many->index(TypeEnumerationCase::make("c" + std::to_string(i), "")), i);
    }
    // Near misses: f is the start of every field name, and f followed by count is one past the
    // last, for example f9 when there are nine fields.
    for (const std::string &absent :
         std::vector<std::string>{"later", "f", "g0", "f" + std::to_string(count), ""}) {
      EXPECT_EQ(wide->query(absent), nullptr) << absent;
      EXPECT_EQ(wide->find(absent), nullptr) << absent;
      EXPECT_EQ(many->query(absent), nullptr) << absent;
    }
    // Only later was added on top of count; the refused duplicates left nothing.
    EXPECT_EQ(fields->fields().size(), count + 1);
    EXPECT_EQ(cases->cases().size(), count + 1);
  }
}

TEST(TypeHelper, UseSetOrMap) {
  auto setOfInt = TypeSet::make(i32());
  auto mapType = TypeMap::make(str(), i32());
  struct Case {
    std::shared_ptr<Type> type;
    bool expected;
  };
  // The search goes through xarrays, tuples, variants and struct fields, and stops at a vector or
  // an optional. A set below a vector therefore does not count, not even when the vector is a
  // struct field.
  const std::vector<Case> cases = {
      {TypeXArray::make(TypeXArray::make(setOfInt)), true},
      {TypeTuple::make({i32(), mapType}), true},
      {TypeVariant::make({i32(), setOfInt}), true},
      {TypeTest::structure("S", {{"s", setOfInt}}), true},
      {TypeVector::make(setOfInt), false},
      {TypeOptional::make(mapType), false},
      {TypeTuple::make(std::vector<std::shared_ptr<Type>>{}), false},
      {i32(), false},
      {TypeTest::structure("S", {{"v", TypeVector::make(setOfInt)}}), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TypeHelper::useSetOrMap(c.type), c.expected) << c.type->description();
}

TEST(TypeStructureDependency, UsedStructuresFirst) {
  auto p = structureWithId(1, {});
  auto q = structureWithId(2, {});
  auto r = structureWithId(3, {{"ps", TypeVector::make(p)}});
  // Struct 3 holds a vector of struct 1 and has to wait. The free ones come out with the larger id
  // first, 2 then 1, and 3 follows last despite its larger id.
  EXPECT_EQ(
      firstBytes(TypeStructureDependency::sort({{p->runtimeId, p}, {q->runtimeId, q}, {r->runtimeId, r}})),
      (std::vector<uint8_t>{2, 1, 3}));

  // Used through a map key, a tuple member, a variant member and an optional;
  // users get smaller ids than what they use.
  auto used = structureWithId(200, {{"x", i32()}});
  const std::vector<std::shared_ptr<Type>> wrappers = {TypeMap::make(used, i32()),
                                                       TypeTuple::make({i32(), used}),
                                                       TypeVariant::make({i32(), used}),
                                                       TypeOptional::make(used),
                                                       TypeSet::make(used),
                                                       TypeXArray::make(used)};
  for (const auto &wrapper : wrappers) {
    auto user = structureWithId(10, {{"w", wrapper}});
    EXPECT_EQ(firstBytes(TypeStructureDependency::sort({{user->runtimeId, user}, {used->runtimeId, used}})),
              (std::vector<uint8_t>{200, 10}))
        << wrapper->representation();
  }
  auto self = structureWithId(7, {});
  EXPECT_EQ(TypeStructureDependency::sort({{self->runtimeId, self}}).size(), 1u);
  auto lonely = structureWithId(11, {{"u", used}});
  // The struct used by lonely is not a key of the map. As with concepts, the caller must pass
  // every struct that the others use.
  EXPECT_THROW(TypeStructureDependency::sort({{lonely->runtimeId, lonely}}), std::out_of_range);
}

} // namespace test_type_user
