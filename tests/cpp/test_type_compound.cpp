/*
 * Checks the compound types: vec, mat, tuple, optional, vector, set, map, xarray, variant and key.
 * The tests build types through their make factories, then compare the texts they print, the
 * runtime ids they carry and the error codes raised for bad arguments. Two rules recur: separately
 * made types can be equal without being the same object, and a text depends on the namespace it is
 * asked from. The later variant tests reuse one list holding many kinds of type and compare
 * digests and shortened texts with the full ones, then nest variants until the full text is too
 * long to build.
 */
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeHelper.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTextDigest.h"
#include "Tavik_TypeTextHelper.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueScalar.h"
#include "type_test_support.h"
#include "type_test_types.h"

#include <gtest/gtest.h>

#include <thread>

namespace test_type_compound {

using namespace Tavik;
using TypeTest::expectTypeError;

namespace {

// Returning the base pointer lets braced lists such as {i32(), str()} mix kinds, since their
// entries must share one type.
std::shared_ptr<Type> i32() { return TypeInt32::Instance(); }
std::shared_ptr<Type> str() { return TypeString::Instance(); }

// Fits only types whose four texts agree. A type with a member from Geo prints differently inside
// geo(), and a variant's representation differs from its description, so those are checked text by
// text instead.
void expectAllTexts(const std::shared_ptr<Type> &type, const std::string &text) {
  EXPECT_EQ(type->representation(), text);
  EXPECT_EQ(type->description(), text);
  EXPECT_EQ(type->representationIn(TypeTest::geo()), text);
  EXPECT_EQ(type->descriptionIn(TypeTest::geo()), text);
}

} // namespace

TEST(TypeVecMat, MakeTextsAndSizes) {
  expectAllTexts(TypeVec::make(TypeUInt8::Instance(), 0), "vec<uint8, 0>");
  auto mat = TypeMat::make(TypeFloat::Instance(), 4, 2);
  expectAllTexts(mat, "mat<float, 4, 2>");
  // The size is the number of elements, 4 * 2 = 8, not a byte count; a zero dimension is accepted
  // and gives 0.
  EXPECT_EQ(mat->size(), 8u);
  EXPECT_EQ(TypeMat::make(TypeFloat::Instance(), 0, 5)->size(), 0u);
  EXPECT_EQ(mat->elementsType->representation(), "vector<float>");
  auto a = TypeVec::make(TypeFloat::Instance(), 3);
  auto b = TypeVec::make(TypeFloat::Instance(), 3);
  // Two calls to make give two objects, so pointer comparison says nothing about type equality;
  // the runtime id is what matches.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->runtimeId, b->runtimeId);
}

TEST(TypeVecMat, RefusesNonNumericElements) {
  expectTypeError([] { TypeVec::make(TypeBool::Instance(), 3); }, 50,
                  "the type bool is not a numeric type [make].");
  // The refusal covers string, container and void elements as well as bool, and vec and mat share
  // the same code for it.
  for (const auto &element :
       std::vector<std::shared_ptr<Type>>{str(), TypeVector::make(i32()), TypeVoid::Instance()}) {
    expectTypeError([&] { TypeVec::make(element, 3); }, 50);
    expectTypeError([&] { TypeMat::make(element, 2, 2); }, 50);
  }
}

TEST(TypeVecMat, MatDimensionsMustFitIn64Bits) {
  // The element count, and the byte count at the element's width, must fit.
  const uint64_t half = uint64_t(1) << 32;
  // 2^32 * 2^32 is 2^64, one more than a 64-bit count can hold.
  expectTypeError([&] { TypeMat::make(TypeUInt8::Instance(), half, half); }, 52,
                  "the size of mat<uint8, 4294967296, 4294967296> overflows 64 bits [make].");
  // Here the count does fit: 2^32 * 2^29 = 2^61 elements. At 8 bytes per double that makes 2^64
  // bytes, so the byte count alone causes the refusal.
  expectTypeError([&] { TypeMat::make(TypeDouble::Instance(), half, half / 8); }, 52);
  // The accepted side of both limits: 2^64 - 2^32 elements of one byte, then 2^60 doubles, which
  // take 2^63 bytes.
  EXPECT_EQ(TypeMat::make(TypeUInt8::Instance(), half, half - 1)->size(), half * (half - 1));
  EXPECT_EQ(TypeMat::make(TypeDouble::Instance(), half, half / 16)->size(), half * (half / 16));
}

TEST(TypeVecMat, Casts) {
  auto mat = TypeMat::make(TypeFloat::Instance(), 4, 2);
  expectTypeError([&] { TypeVec::cast(mat); }, 110, "expected vec, got mat<float, 4, 2> [cast].");
  std::shared_ptr<Type> asType = mat;
  // Read after asType has taken its own reference, so that the cast result accounts for the single
  // extra one. A count of before + 1 shows that the cast shares ownership with the original
  // pointer.
  const long before = mat.use_count();
  auto back = TypeMat::cast(asType);
  EXPECT_EQ(back.get(), mat.get());
  EXPECT_EQ(mat.use_count(), before + 1);
}

TEST(TypeTupleOptional, MakeAndTexts) {
  expectAllTexts(TypeTuple::make(std::vector<std::shared_ptr<Type>>{}), "tuple<>");
  // The form with a count repeats one type that many times, and a count of 0 gives the same text
  // as an empty member list.
  expectAllTexts(TypeTuple::make(TypeFloat::Instance(), 3), "tuple<float, float, float>");
  expectAllTexts(TypeTuple::make(TypeFloat::Instance(), 0), "tuple<>");
  expectAllTexts(TypeOptional::make(TypeVoid::Instance()), "optional<void>");
  expectAllTexts(TypeOptional::make(TypeOptional::make(i32())), "optional<optional<int32>>");
  // Member order is part of a tuple's identity, so swapping the two members must change the id.
  EXPECT_NE(TypeTuple::make({i32(), str()})->runtimeId, TypeTuple::make({str(), i32()})->runtimeId);
  expectTypeError([] { TypeOptional::cast(TypeTuple::make(std::vector<std::shared_ptr<Type>>{})); }, 110,
                  "expected optional, got tuple<> [cast].");
}

TEST(TypeTupleOptional, MembersInTheirNamespace) {
  auto point = TypeTest::structure("Point", {{"x", i32()}});
  auto tuple = TypeTuple::make({i32(), point});
  // Asked in different orders: no text is cached for the wrong namespace.
  EXPECT_EQ(tuple->representationIn(TypeTest::geo()), "tuple<int32, Point>");
  // Only the structure lives in Geo, so only its name gains or loses the prefix; int32 reads the
  // same from anywhere.
  EXPECT_EQ(tuple->representation(), "tuple<int32, Geo::Point>");
  EXPECT_EQ(tuple->description(), "tuple<int32, Geo::Point>");
  EXPECT_EQ(tuple->representationIn(TypeTest::geo()), "tuple<int32, Point>");
}

TEST(TypeContainers, RefuseAbstractions) {
  auto concept_ = TypeTest::concept_("Shape");
  auto club = TypeTest::club("Shapes");
  const std::string conceptMessage = "expected key<Geo::Shape>, got Geo::Shape [make].";
  // Both the concept and the club are unacceptable here, and the message names the concept because
  // it comes first in the list.
  expectTypeError([&] { TypeTuple::make({i32(), concept_, club}); }, 1, conceptMessage);
  expectTypeError([&] { TypeTuple::make(concept_, 2); }, 1, conceptMessage);
  expectTypeError([&] { TypeOptional::make(TypeAnyConcept::Instance()); }, 1,
                  "expected key<any_concept>, got any_concept [make].");
  // With two bad arguments the key type is the one reported; the next case has a good key and
  // shows that the element type is checked too.
  expectTypeError([&] { TypeMap::make(concept_, club); }, 1, conceptMessage);
  expectTypeError([&] { TypeMap::make(i32(), club); }, 1,
                  "expected key<Geo::Shapes>, got Geo::Shapes [make].");
  expectTypeError([&] { TypeVector::make(club); }, 1);
  expectTypeError([&] { TypeSet::make(club); }, 1);
  expectTypeError([&] { TypeXArray::make(club); }, 1);
  // The concept precedes the repeated int32, so its code 1 wins over the duplicate's 72.
  // TypeVariant.MakeChecksInOrder holds the opposite arrangement.
  expectTypeError([&] { TypeVariant::make({concept_, i32(), i32()}); }, 1);
  // A count of 0 puts no concept into the tuple, so there is nothing to refuse.
  EXPECT_NO_THROW(TypeTuple::make(concept_, 0));
  // Wrapping the concept in a key turns it into something a container can hold, which is the
  // remedy the messages above point to.
  EXPECT_NO_THROW(TypeVector::make(TypeKey::make(concept_)));
}

TEST(TypeContainers, NullArgumentsAreRefused) {
  const std::shared_ptr<Type> none;
  // Each call is wrapped in a lambda so that its error is raised inside expectTypeError rather
  // than while the list is being built.
  const std::vector<std::function<void()>> makers = {
      [&] { TypeVec::make(none, 1); },
      [&] { TypeMat::make(none, 1, 1); },
      [&] {
        // The null follows a valid member, so a check of the first entry alone would miss it.
        TypeTuple::make({i32(), none});
      },
      [&] { TypeTuple::make(none, 2); },
      [&] { TypeOptional::make(none); },
      [&] { TypeVector::make(none); },
      [&] { TypeSet::make(none); },
      [&] { TypeXArray::make(none); },
      [&] { TypeMap::make(none, i32()); },
      [&] { TypeMap::make(i32(), none); },
      [&] {
        TypeVariant::make({i32(), none});
      },
      [&] { TypeKey::make(none); },
      [&] { TypeVec::cast(none); },
      [&] { TypeHelper::useSetOrMap(none); },
      [&] { TypeStructureField::make(0, "f", none, nullptr, ""); },
      [&] { TypeStructureDescriptor::make("S", "")->addField("f", none, ""); },
      [&] { TypeEnumeration::make(TypeName("E"), UUId(), nullptr); },
      [&] { TypeTest::club("C")->registerMembership(nullptr); },
  };
  for (const auto &make : makers) {
    // One code, 111, stands for a null argument across factories, casts, helpers and registration;
    // no message is compared here.
    expectTypeError(make, 111);
  }
}

TEST(TypeContainers, CollectionsAndDerivedTypes) {
  auto map = TypeMap::make(str(), i32());
  expectAllTexts(map, "map<string, int32>");
  // A map also carries the types of its views: an item is a tuple of key and element, the items
  // are a vector of those, the keys a set and the values a vector.
  EXPECT_EQ(map->itemType->representation(), "tuple<string, int32>");
  EXPECT_EQ(map->itemsType->representation(), "vector<tuple<string, int32>>");
  EXPECT_EQ(map->keysType->representation(), "set<string>");
  EXPECT_EQ(map->keysType->elementsType->representation(), "vector<string>");
  EXPECT_EQ(map->valuesType->representation(), "vector<int32>");
  // Both sides decide this: string with int32 and void with void count as primitive, while a
  // vector as the element type makes the map non-primitive.
  EXPECT_TRUE(map->isPrimitive());
  EXPECT_TRUE(TypeMap::make(TypeVoid::Instance(), TypeVoid::Instance())->isPrimitive());
  EXPECT_FALSE(TypeMap::make(str(), TypeVector::make(i32()))->isPrimitive());
  EXPECT_EQ(TypeMap::make(str(), TypeVector::make(i32()))->representation(), "map<string, vector<int32>>");
  EXPECT_NO_THROW(TypeMap::make(TypeFloat::Instance(), TypeAny::Instance()));
  expectAllTexts(TypeSet::make(TypeOptional::make(TypeUUId::Instance())), "set<optional<uuid>>");
  expectAllTexts(TypeXArray::make(TypeDouble::Instance()), "xarray<double>");
  EXPECT_EQ(TypeXArray::make(TypeDouble::Instance())->elementsType->representation(), "vector<double>");

  // The container kind enters the id, so set, vector and xarray over the same int32 must all
  // differ, while a second set<int32> repeats the first one's id.
  const UUId set = TypeSet::make(i32())->runtimeId;
  EXPECT_NE(set, TypeVector::make(i32())->runtimeId);
  EXPECT_NE(set, TypeXArray::make(i32())->runtimeId);
  EXPECT_NE(TypeVector::make(i32())->runtimeId, TypeXArray::make(i32())->runtimeId);
  EXPECT_EQ(set, TypeSet::make(i32())->runtimeId);

  expectTypeError([] { TypeSet::cast(TypeVector::make(TypeInt32::Instance())); }, 110,
                  "expected set, got vector<int32> [cast].");
  std::shared_ptr<Type> xarray = TypeXArray::make(i32());
  EXPECT_EQ(TypeXArray::cast(xarray).get(), xarray.get());
}

TEST(TypeContainers, SharedVectorOfAny) {
  // Sized before the threads start, so that each one writes its own slot and no reallocation moves
  // the slots under them.
  std::vector<std::shared_ptr<TypeVector>> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = TypeVector::Any(); });
  // The joins must come before the comparison below, which reads what the threads wrote.
  for (auto &t : threads)
    t.join();
  // This compares pointers: unlike the results of make, the vector of any is one shared object,
  // even when several threads ask for it at once.
  for (const auto &v : seen)
    EXPECT_EQ(v, TypeVector::Any());
  EXPECT_EQ(TypeVector::Any()->representation(), "vector<any>");
}

TEST(TypeVariant, MakeChecksInOrder) {
  expectTypeError([] { TypeVariant::make({}); }, 70, "a variant expect at least on type.");
  std::vector<std::shared_ptr<Type>> many;
  // The length is part of a vec type, so these 257 members are all distinct and the limit on their
  // number is what refuses them, not the duplicate check.
  for (uint64_t i = 0; i < 257; ++i)
    many.push_back(TypeVec::make(TypeUInt8::Instance(), i));
  expectTypeError([&] { TypeVariant::make(many); }, 71, "variant types are limited to 256, got 257 .");
  // Dropping one leaves 256 members, whose last index is 255, the largest value that the uint8_t
  // returned by index can hold.
  many.pop_back();
  auto widest = TypeVariant::make(many);
  EXPECT_EQ(widest->index(many.back()), std::optional<uint8_t>(255));
  expectTypeError(
      [] {
        TypeVariant::make({TypeInt32::Instance(), TypeInt32::Instance()});
      },
      72, "the type int32 is already used [make].");
  expectTypeError(
      [] {
        // The two vectors are separate objects, so the duplicate has to be found by what they
        // describe rather than by address.
        TypeVariant::make({TypeVector::make(TypeInt32::Instance()), TypeVector::make(TypeInt32::Instance())});
      },
      72);
  auto concept_ = TypeTest::concept_("Shape");
  // Members are checked in turn: the second int32 is met before the concept, giving 72. Without
  // the repeat, the next line reaches the concept and gives 1.
  expectTypeError([&] { TypeVariant::make({i32(), i32(), concept_}); }, 72);
  expectTypeError([&] { TypeVariant::make({i32(), concept_}); }, 1);
  EXPECT_NO_THROW(TypeVariant::make({TypeAny::Instance(), i32()}));
  expectTypeError([] { TypeVariant::cast(TypeTuple::make(std::vector<std::shared_ptr<Type>>{})); }, 110);
}

TEST(TypeVariant, TextsMembersAndDecoderOrder) {
  auto two = TypeVariant::make({i32(), str()});
  // The representation joins the members with bars, while the description wraps them in
  // variant<...> with commas.
  EXPECT_EQ(two->representation(), "int32|string");
  EXPECT_EQ(two->description(), "variant<int32, string>");

  auto three = TypeVariant::make({str(), i32(), TypeBool::Instance()});
  // Built with the object, so concurrent readers of a shared variant never race.
  std::vector<std::string> order;
  // The decoder types follow an order of their own: declared as string, int32, bool, they come out
  // as bool, int32, string. The types list and index() keep the declared order, so a position in
  // one must not be used in the other.
  for (const auto &t : three->decoderTypes())
    order.push_back(t->representation());
  EXPECT_EQ(order, (std::vector<std::string>{"bool", "int32", "string"}));
  EXPECT_EQ(three->types[0]->representation(), "string");
  EXPECT_EQ(three->index(i32()), std::optional<uint8_t>(1));
  EXPECT_EQ(three->index(TypeFloat::Instance()), std::nullopt);
  auto vectorA = TypeVector::make(i32());
  auto withVector = TypeVariant::make({vectorA, str()});
  // Membership holds for a vector<int32> made separately from the stored one, so callers need not
  // keep the original pointer.
  EXPECT_TRUE(withVector->isMember(TypeVector::make(i32())));
  EXPECT_FALSE(withVector->isMember(TypeVector::make(str())));

  auto point = TypeTest::structure("Point", {{"x", i32()}});
  auto named = TypeVariant::make({point, i32()});
  EXPECT_EQ(named->representationIn(TypeTest::geo()), "Point|int32");
  EXPECT_EQ(named->representation(), "Geo::Point|int32");
  EXPECT_EQ(named->descriptionIn(TypeTest::geo()), "variant<Point, int32>");
  EXPECT_EQ(named->description(), "variant<Geo::Point, int32>");
}

// One type of every kind, user types among them, as the text tests walk them.
std::vector<std::shared_ptr<Type>> typesOfEveryKind() {
  auto point = TypeTest::structure("Point", {{"x", i32()}});
  auto color = TypeTest::enumeration("Color", {"Red", "Green"});
  auto thing = TypeTest::concept_("Thing");
  auto tags = TypeTest::club("Tags");
  // The descriptor has to receive its fields before hashStructure is called below, because the
  // hash passed to TypeStructure::make is computed from that descriptor.
  auto descriptor = TypeStructureDescriptor::make("Shape", "");
  descriptor->addField("place", TypeVariant::make({point, TypeVector::make(point)}), "");
  descriptor->addField("n", ValueInt32::make(7), "");
  descriptor->addField("key", TypeKey::make(thing), "");
  const TypeName shapeName(TypeTest::geo(), "Shape");
  auto shape = TypeStructure::make(shapeName, TypeHasher::hashStructure(shapeName, descriptor), descriptor);
  return {
      i32(),
      TypeAny::Instance(),
      TypeAnyConcept::Instance(),
      point,
      color,
      thing,
      tags,
      shape,
      TypeKey::make(tags),
      TypeVec::make(TypeFloat::Instance(), 3),
      TypeMat::make(TypeDouble::Instance(), 2, 4),
      TypeTuple::make({i32(), point, TypeOptional::make(color)}),
      TypeTuple::make(std::vector<std::shared_ptr<Type>>{}),
      TypeMap::make(str(), TypeSet::make(i32())),
      TypeXArray::make(TypeVariant::make({point, str()})),
      TypeVariant::make({TypeVariant::make({i32(), str()}), TypeVector::make(point), shape}),
  };
}

// A type's text digest, worked out from its members, is the digest of the
// text itself, for every kind of type, as seen from outside and from inside
// a namespace.
TEST(TypeVariant, TextDigestsAreThoseOfTheTexts) {
  const std::vector<std::shared_ptr<Type>> types = typesOfEveryKind();
  for (const auto &type : types) {
    EXPECT_EQ(TypeTextDigest::description(*type), TypeTextDigest::ofText(type->description()))
        << type->description();
    for (const NameSpace &ns : {NameSpace::Global(), TypeTest::geo()}) {
      // A new walk is made for each pair of type and namespace, so no result can lean on state
      // left by an earlier type.
      TypeTextDigest walk(ns);
      EXPECT_EQ(walk.representation(*type), TypeTextDigest::ofText(type->representationIn(ns)))
          << type->representationIn(ns);
    }
  }
  // These two texts have the same length and the same characters, with only the separators
  // exchanged, so a digest that ignored position would confuse them.
  EXPECT_FALSE(TypeTextDigest::ofText("variant<int8|int16, int32>") ==
               TypeTextDigest::ofText("variant<int8, int16|int32>"));
}

// The bounded texts of errors are the whole texts while they fit, for every
// kind of type, as seen from outside and from inside a namespace; past the
// bound they are the head of the whole text and a mark, made without the
// whole text even when it is exponentially long.
TEST(TypeVariant, BoundedTextsAreHeadsOfTheTexts) {
  const std::vector<std::shared_ptr<Type>> types = typesOfEveryKind();
  for (const auto &type : types) {
    // Equality with the full text also requires that the types in this list stay short enough not
    // to be cut.
    EXPECT_EQ(TypeTextHelper::representation(type.get()), type->representation());
    EXPECT_EQ(TypeTextHelper::description(type.get()), type->description());
    for (const NameSpace &ns : {NameSpace::Global(), TypeTest::geo()}) {
      EXPECT_EQ(TypeTextHelper::representationIn(type.get(), ns), type->representationIn(ns));
      EXPECT_EQ(TypeTextHelper::descriptionIn(type.get(), ns), type->descriptionIn(ns));
    }
  }
  EXPECT_EQ(TypeTextHelper::representation(nullptr), "null");

  // 14 levels: the whole texts (about 300 KB) are still made, to compare.
  std::shared_ptr<Type> deep = TypeInt8::Instance();
  // Each level holds the one below twice. From "int8", the representation grows from 4 to 2 * 4 +
  // 14 = 22 characters, then to 58, and reaches 294898 after 14 levels.
  for (int level = 0; level < 14; ++level) {
    deep = TypeVariant::make({TypeVector::make(deep), TypeSet::make(deep)});
  }
  const auto expectHead = [](const std::string &bounded, const std::string &whole) {
    // Guards the comparison below: a text within the bound would carry no mark, and the check
    // would then fail for the wrong reason.
    ASSERT_GT(whole.size(), TypeTextHelper::MaxLength);
    EXPECT_EQ(bounded, whole.substr(0, TypeTextHelper::MaxLength) + TypeTextHelper::Mark);
  };
  expectHead(TypeTextHelper::representation(deep.get()), deep->representation());
  expectHead(TypeTextHelper::description(deep.get()), deep->description());
  expectHead(TypeTextHelper::bounded(deep->description()), deep->description());
  // 120 levels: texts of 2^120 bytes, never made.
  for (int level = 14; level < 120; ++level) {
    deep = TypeVariant::make({TypeVector::make(deep), TypeSet::make(deep)});
  }
  // Only the length can be checked at this depth, since there is no full text to compare with. The
  // text is plain ASCII, so the cut falls exactly at the bound.
  EXPECT_EQ(TypeTextHelper::description(deep.get()).size(),
            TypeTextHelper::MaxLength + TypeTextHelper::Mark.size());
  // a cut never splits a UTF-8 sequence
  const std::string text = std::string(TypeTextHelper::MaxLength - 1, 'a') + "\xc3\xa9";
  // The text is one byte over the bound, and its final two-byte character straddles the limit.
  // Cutting at MaxLength would keep half of that character, so the whole of it is dropped and one
  // byte of room stays unused.
  EXPECT_EQ(TypeTextHelper::bounded(text),
            std::string(TypeTextHelper::MaxLength - 1, 'a') + TypeTextHelper::Mark);
  EXPECT_EQ(TypeTextHelper::bounded("abc"), "abc");
}

// Members that share sub-members: each level's texts are twice as long as
// the level below, yet making the variant costs one step per type object,
// and members of one description are still refused, however long it is.
TEST(TypeVariant, SharedMembersAreComparedWithoutBuildingTheirTexts) {
  const auto level = [](const std::shared_ptr<Type> &below) -> std::shared_ptr<Type> {
    return TypeVariant::make({TypeVector::make(below), TypeOptional::make(below)});
  };
  // The twins are built apart and share none of their variant or container objects, so finding
  // them equal cannot rest on comparing pointers.
  std::shared_ptr<Type> deep = TypeVariant::make({i32(), str()});
  std::shared_ptr<Type> twin = TypeVariant::make({i32(), str()});
  for (int i = 0; i < 30; ++i) {
    deep = level(deep);
    twin = level(twin);
  }
  // The starting variant has depth 2, and each level adds a container and a variant around it: 2 +
  // 30 * 2 = 62.
  EXPECT_EQ(deep->depth, 62u);
  // The twins describe the same type, but set and xarray around them differ, so the pair is
  // accepted. Their texts would run to tens of gigabytes, so this can only finish if they are not
  // built.
  EXPECT_NO_THROW(TypeVariant::make({TypeSet::make(deep), TypeXArray::make(twin)}));
  // The refusal's message holds the text: a duplicate of some MiB is refused.
  std::shared_ptr<Type> wide = TypeVariant::make({i32(), str()});
  std::shared_ptr<Type> wideTwin = TypeVariant::make({i32(), str()});
  // Fewer levels than above because the error message needs the real text: 12 characters at the
  // start, 2 * n + 19 at each level, about 4 million after 17.
  for (int i = 0; i < 17; ++i) {
    wide = level(wide);
    wideTwin = level(wideTwin);
  }
  ASSERT_GT(wide->representation().size(), size_t(1) << 20);
  expectTypeError([&] { TypeVariant::make({TypeSet::make(wide), TypeSet::make(wideTwin)}); }, 72);

  // Equal texts from different shapes are one description, as they always were.
  auto left = TypeVariant::make({TypeVariant::make({TypeInt8::Instance(), TypeInt16::Instance()}), i32()});
  auto right = TypeVariant::make({TypeInt8::Instance(), TypeVariant::make({TypeInt16::Instance(), i32()})});
  // Compared directly, the two descriptions differ: variant<int8|int16, int32> against
  // variant<int8, int16|int32>.
  EXPECT_NO_THROW(TypeVariant::make({left, right}));
  expectTypeError(
      [&] {
        // Inside a vector the nested variant is printed with bars only, which loses the grouping.
        // Both members then read vector<int8|int16|int32> and count as duplicates.
        TypeVariant::make({TypeVector::make(left), TypeVector::make(right)});
      },
      72, "the type vector<int8|int16|int32> is already used [make].");
}

TEST(TypeAnyKey, SingletonsKeysAndCasts) {
  EXPECT_EQ(TypeAny::Instance(), TypeAny::Instance());
  EXPECT_EQ(TypeAnyConcept::Instance(), TypeAnyConcept::Instance());
  // The key of any_concept is a shared object too, whereas TypeKey::make builds a new key on each
  // call, as a and b show below.
  EXPECT_EQ(TypeAnyConcept::InstanceTypeKey(), TypeAnyConcept::InstanceTypeKey());
  EXPECT_EQ(TypeAnyConcept::InstanceTypeKey()->elementType, TypeAnyConcept::Instance());
  expectAllTexts(TypeAny::Instance(), "any");
  expectAllTexts(TypeAnyConcept::Instance(), "any_concept");
  expectAllTexts(TypeAnyConcept::InstanceTypeKey(), "key<any_concept>");

  expectTypeError([] { TypeKey::make(TypeAny::Instance()); }, 0,
                  "expected a concept, a club or any_concept, got any [make].");
  expectTypeError([] { TypeKey::make(TypeInt32::Instance()); }, 0);
  EXPECT_TRUE(TypeKey::make(TypeAnyConcept::Instance())->isAnyConcept());

  auto shape = TypeTest::concept_("Shape");
  auto a = TypeKey::make(shape);
  auto b = TypeKey::make(shape);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->runtimeId, b->runtimeId);
  EXPECT_TRUE(a->isConcept());
  // The three predicates tell apart what the key refers to; a key of a concept answers true to
  // isConcept alone.
  EXPECT_FALSE(a->isClub() || a->isAnyConcept());
  EXPECT_TRUE(TypeKey::make(TypeTest::club("Shapes"))->isClub());
  EXPECT_EQ(a->representation(), "key<Geo::Shape>");
  EXPECT_EQ(a->representationIn(TypeTest::geo()), "key<Shape>");
  EXPECT_EQ(a->description(), "key<Geo::Shape>");
  // A concept in the global namespace has no prefix to drop, so all four texts agree, unlike those
  // of key<Geo::Shape> above.
  expectAllTexts(TypeKey::make(TypeTest::concept_("Item", nullptr, NameSpace::Global())), "key<Item>");

  expectTypeError([] { TypeKey::cast(TypeAny::Instance()); }, 110, "expected key, got any [cast].");
  std::shared_ptr<Type> asType = a;
  EXPECT_EQ(TypeKey::cast(asType), a);
}

} // namespace test_type_compound
