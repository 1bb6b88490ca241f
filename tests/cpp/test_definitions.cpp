/*
 * Tests a registry of type definitions through its public calls: creating concepts, clubs,
 * enumerations, structures and attachments, looking them up, merging registries, and cutting one
 * registry out of another. Most tests start from a small prefilled registry and then either read
 * it back or provoke a refusal and compare the digest before and after, to show that nothing was
 * stored. A collector gathers the ids a type or attachment depends on, and extract builds a new
 * registry from that collector. Several tests encode and decode a registry to show that the
 * definitions it holds are enough to read it back.
 */
#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsCollector.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_DefinitionsInspector.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeEnumeration.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueVector.h"
#include "defs_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace test_definitions {

using namespace Tavik;
using DefsTest::braced;
using DefsTest::expectError;
using DefsTest::Shop;
using DefsTest::Store;

namespace {

// The case order red, green matters to the tests that compare definitions. Calling this twice on
// one registry with the same namespace is refused with code 83, so tests that need a foreign
// enumeration pass another registry and usually another namespace.
std::shared_ptr<TypeEnumeration> makeColor(Definitions &defs, const NameSpace &ns = Shop) {
  auto descriptor = TypeEnumerationDescriptor::make("Color", "");
  descriptor->addCase("red", "");
  descriptor->addCase("green", "");
  return defs.createEnumeration(ns, descriptor);
}

// Two int32 fields, x then y. The difference report and the wide Point test are written against
// exactly these fields, so changing them changes the expected texts there.
std::shared_ptr<TypeStructure> makePoint(Definitions &defs, const NameSpace &ns = Shop) {
  auto descriptor = TypeStructureDescriptor::make("Point", "");
  descriptor->addField("x", TypeInt32::Instance(), "");
  descriptor->addField("y", TypeInt32::Instance(), "");
  return defs.createStructure(ns, descriptor);
}

// A registry with a concept hierarchy, a club, an enumeration, structures and attachments.
struct Shopfront {
  // Declared first, so the registry exists before the constructor body fills it. The constructor
  // must go bottom up, because a definition may refer only to what is already registered: parents
  // before children, and field types before the structures that use them.
  std::shared_ptr<Definitions> defs = Definitions::make();
  std::shared_ptr<TypeConcept> item, book, album;
  std::shared_ptr<TypeClub> media;
  std::shared_ptr<TypeEnumeration> color;
  std::shared_ptr<TypeStructure> point, shape;
  std::shared_ptr<Attachment> doc;

  Shopfront() {
    item = defs->createConcept(Shop, "Item", "");
    book = defs->createConcept(Shop, "Book", item, "");
    album = defs->createConcept(Shop, "Album", item, "");
    media = defs->createClub(Shop, "Media", "");
    // Book alone is a member. Album stays outside so that tests can add it later and see whether a
    // membership reaches one registry or two, and so that a walk from the club leaves Album out.
    defs->createMembership(media, book);
    color = makeColor(*defs);
    point = makePoint(*defs);
    auto descriptor = TypeStructureDescriptor::make("Shape", "");
    descriptor->addField("origin", point, "");
    descriptor->addField("color", color, "");
    // Keying the owner by the club links Shape to the concepts as well. Collecting Shape leads to
    // Media, from there to its member Book, and from Book to its parent Item, but not to Album.
    descriptor->addField("owner", TypeKey::make(media), "");
    shape = defs->createStructure(Shop, descriptor);
    // Comes last because it needs both the key type Item and the document type Shape. It brings
    // the registry to seven types (three concepts, one club, one enumeration, two structures) and
    // one attachment, which does not count as a type.
    doc = defs->createAttachment(Shop, "doc", item, shape, "");
  }
};

} // namespace

TEST(Definitions, NewRegistryHoldsThePrimitivesOnly) {
  auto defs = Definitions::make();
  // The listing calls report what was added to the registry, so the built-in types do not appear
  // here although the queries below find them.
  EXPECT_TRUE(defs->typeRuntimeIds().empty());
  EXPECT_TRUE(defs->attachments().empty());
  EXPECT_TRUE(defs->types().empty());
  const std::vector<std::shared_ptr<Type>> primitives = {
      TypeVoid::Instance(),   TypeBool::Instance(),     TypeUInt8::Instance(), TypeUInt16::Instance(),
      TypeUInt32::Instance(), TypeUInt64::Instance(),   TypeInt8::Instance(),  TypeInt16::Instance(),
      TypeInt32::Instance(),  TypeInt64::Instance(),    TypeFloat::Instance(), TypeDouble::Instance(),
      TypeBlobId::Instance(), TypeCommitId::Instance(), TypeUUId::Instance(),  TypeString::Instance(),
      TypeBlob::Instance()};
  // The comparison is by pointer: a lookup must give back the shared instance and not an equal
  // copy.
  for (const auto &primitive : primitives) {
    EXPECT_EQ(defs->queryPrimitive(primitive->runtimeId), primitive);
    EXPECT_EQ(defs->queryType(primitive->runtimeId), primitive);
  }
  EXPECT_EQ(defs->queryType(TypeAny::Instance()->runtimeId), TypeAny::Instance());
  EXPECT_EQ(defs->queryType(TypeAnyConcept::Instance()->runtimeId), TypeAnyConcept::Instance());
  // A default-constructed id belongs to the invalid concept. This is why even checkConcept returns
  // it here, where another unknown id would throw.
  EXPECT_EQ(defs->queryType(UUId()), TypeConcept::Invalid());
  EXPECT_EQ(defs->queryConcept(UUId()), TypeConcept::Invalid());
  EXPECT_EQ(defs->checkConcept(UUId()), TypeConcept::Invalid());
  // A query by name covers the built-in types too, even in a registry that holds no definitions.
  EXPECT_EQ(defs->queryTypes("any"), std::vector<std::shared_ptr<Type>>{TypeAny::Instance()});
  // A registry without definitions has one fixed digest, so a change in what the digest is formed
  // from shows up here first.
  EXPECT_EQ(defs->hexDigest(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Definitions, LookupsFindEveryKindAndRefuseUnknownIds) {
  Shopfront s;
  EXPECT_EQ(s.defs->checkConcept(s.book->runtimeId), s.book);
  EXPECT_EQ(s.defs->checkClub(s.media->runtimeId), s.media);
  EXPECT_EQ(s.defs->checkEnumeration(s.color->runtimeId), s.color);
  EXPECT_EQ(s.defs->checkStructure(s.shape->runtimeId), s.shape);
  EXPECT_EQ(s.defs->checkAttachment(s.doc->runtimeId), s.doc);
  EXPECT_EQ(s.defs->queryType(s.doc->runtimeId), nullptr); // attachments are not types
  // Seven types are counted; the attachment has a runtime id of its own but is left out.
  EXPECT_EQ(s.defs->typeRuntimeIds().size(), 7u);

  // A well-formed id that no definition in this registry uses. It must not be the default id,
  // which resolves to the invalid concept instead of failing.
  const UUId unknown = UUId::parse("11111111-2222-4333-8444-555555555555");
  const std::string id = braced(unknown);
  struct Case {
    std::function<void()> action;
    std::string message;
  };
  // Each check call puts the kind it looked for and its own name in the text, so a caller can tell
  // which lookup failed. The lambdas hold references to s and unknown, so the table must not
  // outlive this test body.
  const std::vector<Case> cases = {
      {[&] { s.defs->checkType(unknown); }, "unregistered type " + id + " [checkType]."},
      {[&] { s.defs->checkPrimitive(unknown); }, "unregistered TypePrimitive " + id + " [checkPrimitive]."},
      {[&] { s.defs->checkConcept(unknown); }, "unregistered TypeConcept " + id + " [checkConcept]."},
      {[&] { s.defs->checkClub(unknown); }, "unregistered TypeClub " + id + " [checkClub]."},
      {[&] { s.defs->checkEnumeration(unknown); },
       "unregistered TypeEnumeration " + id + " [checkEnumeration]."},
      {[&] { s.defs->checkStructure(unknown); }, "unregistered TypeStructure " + id + " [checkStructure]."},
      {[&] { s.defs->checkAttachment(unknown); }, "unregistered Attachment " + id + " [checkAttachment]."},
  };
  for (const auto &c : cases) {
    expectError(c.action, "TypeErrors", 85, c.message, "Tavik.Definitions");
  }
  // This overload lets the caller pass its own component and function name, and the error then
  // carries those in place of the registry's.
  expectError([&] { s.defs->checkAttachment("Tavik.Store", "get", unknown); }, "TypeErrors", 85,
              "unregistered attachment " + id + " [get].", "Tavik.Store");
}

TEST(Definitions, QueryTypesAndMembers) {
  Shopfront s;
  auto other = Definitions::make();
  // Same namespace and name as the concept made on the next line, but in another registry. It must
  // not show up in the results of s.defs.
  auto foreign = other->createConcept(Store, "Item", "");
  s.defs->createConcept(Store, "Item", "");
  // A bare name is looked up across namespaces, so Shop::Item and Store::Item both match and the
  // count is two.
  auto items = s.defs->queryTypes("Item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(s.defs->queryTypes("string").front(), TypeString::Instance());

  // The members of a concept are the concept itself and its descendants, here Item, Book and
  // Album.
  auto members = s.defs->members(s.item);
  std::vector<UUId> ids;
  for (const auto &m : members) {
    ids.push_back(m->runtimeId);
  }
  std::vector<UUId> expected = {s.item->runtimeId, s.book->runtimeId, s.album->runtimeId};
  // The result is expected in runtime id order. The ids do not follow the order of creation, so
  // the expected list has to be sorted as well.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  // Book has no children, which leaves Book itself as the one member.
  EXPECT_EQ(s.defs->members(s.book).size(), 1u);
  // A concept built directly, without a registry and with a fresh id. Asking for its members gives
  // an empty list, not an error.
  auto stranger = TypeConcept::make(TypeName(Shop, "Stranger"), UUId::create(), nullptr, "");
  EXPECT_TRUE(s.defs->members(stranger).empty());
  (void)foreign;
}

TEST(Definitions, ConceptsComeParentsFirstInDepthFirstOrder) {
  // Find names whose ids order A < B < C with B a child of A and C a root:
  // the walk lists C, A, B.
  auto id = [](const std::string &name, const std::shared_ptr<TypeConcept> &parent) {
    // The id is computed from the name and the parent, so the candidate ids can be compared before
    // any registry is built. A child's id must be computed again for each candidate parent.
    return TypeHasher::hashConcept(TypeName(Shop, name), parent);
  };
  // Tries up to 20 names for each of the three concepts and takes the first combination with A < B
  // < C. Ids cannot be picked directly, so searching over names is how the test obtains the order
  // it needs.
  for (int a = 0; a < 20; ++a) {
    auto aName = "A" + std::to_string(a);
    auto aId = id(aName, nullptr);
    auto aConcept = TypeConcept::make(TypeName(Shop, aName), aId, nullptr, "");
    for (int b = 0; b < 20; ++b) {
      auto bName = "B" + std::to_string(b);
      // B needs a larger id than its parent A. Otherwise a plain sort by id would not put the
      // parent first and the case would show less.
      if (!(aId < id(bName, aConcept))) {
        continue;
      }
      for (int c = 0; c < 20; ++c) {
        auto cName = "C" + std::to_string(c);
        if (!(id(bName, aConcept) < id(cName, nullptr))) {
          continue;
        }
        // The concepts are created as A, C, B, while the walk is expected to give C, A, B and a
        // sort by id would give A, B, C. The three orders differ, so neither creation order nor a
        // plain id sort can pass by accident.
        auto defs = Definitions::make();
        auto conceptA = defs->createConcept(Shop, aName, "");
        auto conceptC = defs->createConcept(Shop, cName, "");
        auto conceptB = defs->createConcept(Shop, bName, conceptA, "");
        EXPECT_EQ(defs->concepts(),
                  (std::vector<std::shared_ptr<TypeConcept>>{conceptC, conceptA, conceptB}));
        auto types = defs->types();
        EXPECT_EQ(types.size(), 3u);
        // The list of all types opens with the concepts in that same walk order.
        EXPECT_EQ(types[0], conceptC);
        // One matching combination is enough. Leaving the loops without a match reaches the
        // failure below, so the test cannot pass without having checked anything.
        return;
      }
    }
  }
  FAIL() << "no names with the wanted id order";
}

TEST(Definitions, TypesListConceptsClubsEnumerationsThenUsedStructuresFirst) {
  Shopfront s;
  auto types = s.defs->types();
  ASSERT_EQ(types.size(), 7u);
  std::vector<TypeCode> codes;
  for (const auto &type : types) {
    codes.push_back(type->typeCode);
  }
  EXPECT_EQ(codes,
            (std::vector<TypeCode>{TypeCode::Concept, TypeCode::Concept, TypeCode::Concept, TypeCode::Club,
                                   TypeCode::Enumeration, TypeCode::Structure, TypeCode::Structure}));
  // Item is the sole root, so it comes before its children. Where Book and Album stand depends on
  // their ids, and the test leaves that open.
  EXPECT_EQ(types[0], s.item);
  // Point precedes Shape because Shape has a Point field. Reading the list from front to back
  // meets each structure after the structures it uses.
  EXPECT_EQ(types[5], s.point);
  EXPECT_EQ(types[6], s.shape);
}

TEST(DefinitionsCreate, ChecksRunInOrderWithTheirTexts) {
  Shopfront s;
  auto other = Definitions::make();
  // Registered in the other registry alone. Its name is free in s.defs, so the refusals that use
  // it are about the missing concept and not about a taken name.
  auto strangerParent = other->createConcept(Shop, "Far", "");
  // The name starts with a digit, which makes it no valid identifier, while the namespace id
  // itself is well formed.
  const NameSpace badName(UUId::parse("aaaaaaaa-0000-4000-8000-000000000001"), "1shop");
  auto empty = TypeEnumerationDescriptor::make("Empty", "");
  // Made in Store because s.defs already holds a Shop::Color. The different namespace gives this
  // enumeration an id that s.defs lacks.
  auto foreignEnum = makeColor(*other, Store);
  auto otherClub = other->createClub(Shop, "Other", "");
  auto usesForeign = TypeStructureDescriptor::make("Uses", "");
  usesForeign->addField("c", foreignEnum, "");
  // Unregistered types deep inside a field's type are found too.
  auto foreignPoint = makePoint(*other, Store);
  auto usesInvalid = TypeStructureDescriptor::make("Owned", "");
  usesInvalid->addField("count", TypeInt32::Instance(), "");
  // The valid count field stands before this one, so the check has to go through every field and
  // not stop at the first.
  usesInvalid->addField("owner", TypeKey::make(TypeConcept::Invalid()), "");
  auto usesDeep = TypeStructureDescriptor::make("Deep", "");
  usesDeep->addField("ok", s.point, "");
  // The foreign structure sits in a tuple that is the value type of a map, two levels below the
  // field. The refusal must name that inner structure and not the map.
  usesDeep->addField(
      "m", TypeMap::make(TypeString::Instance(), TypeTuple::make({TypeInt32::Instance(), foreignPoint})), "");

  struct Case {
    std::function<void()> action;
    int64_t code;
    std::string message;
    // Most refusals come from the registry itself. Rows where the collector finds the missing type
    // while walking it override this default.
    std::string component = "Tavik.Definitions";
  };
  // The first row breaks two rules at once, the global namespace and the bad name, and expects
  // code 80: the namespace is checked before the identifier. A name taken by another kind of type
  // gets a second sentence that tells both kinds.
  const std::vector<Case> cases = {
      {[&] { s.defs->createConcept(NameSpace(), "bad-name", ""); }, 80,
       "try to register a type in the global namespace [createConcept]."},
      {[&] { s.defs->createConcept(badName, "A", ""); }, 81,
       "the identifier '1shop' is invalid for a namespace definition [createConcept]."},
      {[&] { s.defs->createConcept(Shop, "a-b", ""); }, 81,
       "the identifier 'a-b' is invalid for a concept definition [createConcept]."},
      {[&] { s.defs->createConcept(Shop, "Item", ""); }, 83,
       "the type Shop::Item is already registered for a concept [createConcept]."},
      {[&] { s.defs->createClub(Shop, "Item", ""); }, 83,
       "the type Shop::Item is already registered for a concept [createClub]. It is registered as a concept "
       "and given as a club."},
      {[&] { s.defs->createEnumeration(Shop, TypeEnumerationDescriptor::make("Media", "")); }, 83,
       "the type Shop::Media is already registered for a club [createEnumeration]. It is registered as a "
       "club "
       "and given as a enum."},
      {[&] { s.defs->createConcept(Shop, "Near", strangerParent, ""); }, 85,
       "unregistered TypeConcept " + braced(strangerParent->runtimeId) + " [createConcept]."},
      {[&] { s.defs->createEnumeration(Shop, empty); }, 32,
       "the enum Empty requires at least one case [createEnumeration]."},
      {[&] { s.defs->createStructure(Shop, usesForeign); }, 85,
       "unregistered enum " + braced(foreignEnum->runtimeId) + " [createStructure].",
       "Tavik.DefinitionsCollector"},
      {[&] { s.defs->createStructure(Shop, usesDeep); }, 85,
       "unregistered struct " + braced(foreignPoint->runtimeId) + " [createStructure].",
       "Tavik.DefinitionsCollector"},
      {[&] { s.defs->createAttachment(Shop, "far", strangerParent, TypeString::Instance(), ""); }, 85,
       "unregistered concept " + braced(strangerParent->runtimeId) + " [createAttachment].",
       "Tavik.DefinitionsCollector"},
      {[&] { s.defs->createAttachment(Shop, "far", s.item, TypeVector::make(TypeKey::make(otherClub)), ""); },
       85, "unregistered club " + braced(otherClub->runtimeId) + " [createAttachment].",
       "Tavik.DefinitionsCollector"},
      {[&] { s.defs->createAttachment(Shop, "doc", s.item, TypeString::Instance(), ""); }, 84,
       "an attachment<K, D> Shop::doc  where K is Shop::Item is already registered [createAttachment]."},
      {[&] { s.defs->createAttachment(Shop, "x.y", s.item, TypeString::Instance(), ""); }, 81,
       "the identifier 'x.y' is invalid for a attachment definition [createAttachment]."},
      // The invalid concept is no concept to key or to point at.
      {[&] { s.defs->createAttachment(Shop, "ghost", TypeConcept::Invalid(), TypeString::Instance(), ""); },
       85, "unregistered TypeConcept " + braced(UUId()) + " [createAttachment]."},
      {[&] {
         // The invalid concept is wrapped in a key inside an optional, so it is found by walking
         // the document type and not by looking at the attachment's own key.
         s.defs->createAttachment(Shop, "ghost", s.item,
                                  TypeOptional::make(TypeKey::make(TypeConcept::Invalid())), "");
       },
       85, "unregistered TypeConcept " + braced(UUId()) + " [createAttachment]."},
      {[&] { s.defs->createStructure(Shop, usesInvalid); }, 85,
       "unregistered TypeConcept " + braced(UUId()) + " [createStructure]."},
      {[&] { s.defs->createMembership(otherClub, s.book); }, 85,
       "unregistered TypeClub " + braced(otherClub->runtimeId) + " [createMembership]."},
      {[&] { s.defs->createMembership(s.media, strangerParent); }, 85,
       "unregistered TypeConcept " + braced(strangerParent->runtimeId) + " [createMembership]."},
  };
  // The digest is taken anew for each row and compared after the refusal, so a create call that
  // registers something before it throws is caught at the row that caused it.
  for (const auto &c : cases) {
    const auto before = s.defs->hexDigest();
    expectError(c.action, "TypeErrors", c.code, c.message, c.component);
    EXPECT_EQ(s.defs->hexDigest(), before);
  }
  // An attachment key that is no abstraction is the attachment's own refusal.
  expectError(
      [&] { s.defs->createAttachment(Shop, "bad", TypeInt32::Instance(), TypeString::Instance(), ""); },
      "KeyErrors", 1, "", "Tavik.Attachment");
  // Null arguments are refused, not dereferenced.
  expectError([&] { s.defs->createMembership(nullptr, s.book); }, "ContainerErrors", 0,
              "Unexpected null value [createMembership].");
  // For these two calls just the error group and the code are given, without an expected text.
  expectError([&] { s.defs->createStructure(Shop, nullptr); }, "ContainerErrors", 0);
  expectError([&] { s.defs->createAttachment(Shop, "n", nullptr, s.point, ""); }, "ContainerErrors", 0);
}

// A field default is written with the ids of the concepts its keys name and
// of the types its any boxes hold, and read back through the registry: a
// structure whose default names a type the registry lacks is refused where
// it is made, one whose default names only its types is made, written and
// read back the same.
// A create call under a name a registry holds names, after the refusal, what
// its definition differs in; the same definition again gets the refusal alone.
TEST(DefinitionsCreate, ARegisteredNameRefusesWithWhatDiffers) {
  Shopfront s;
  const std::string structure = "the type Shop::Point is already registered for a struct [createStructure].";
  const std::string enumeration =
      "the type Shop::Color is already registered for a enum [createEnumeration].";
  // Against the registered x:int32, y:int32 this retypes x, drops y and adds z, which gives one
  // entry of each sort in the report.
  auto point = TypeStructureDescriptor::make("Point", "");
  point->addField("x", TypeInt64::Instance(), "");
  point->addField("z", TypeInt32::Instance(), "");
  expectError([&] { s.defs->createStructure(Shop, point); }, "TypeErrors", 83,
              structure + " The struct given differs from the one registered: field x retyped from int32 to "
                          "int64; field y:int32 removed; field z:int32 added.");
  // Besides the new case blue, the shared cases swap places. The order part of the report lists
  // just the cases both sides have, so it reads red, green against green, red and leaves blue out.
  auto color = TypeEnumerationDescriptor::make("Color", "");
  color->addCase("green", "");
  color->addCase("red", "");
  color->addCase("blue", "");
  expectError([&] { s.defs->createEnumeration(Shop, color); }, "TypeErrors", 83,
              enumeration +
                  " The enum given differs from the one registered: case blue added; cases in another "
                  "order: registered red, green, given green, red.");
  // Many differences and large defaults keep the text short.
  auto wide = TypeStructureDescriptor::make("Point", "");
  // The fields x and y match the registered Point, so the 20 added fields are the only
  // differences. The report names 12 of them, f0 to f11, and sums up the rest: 20 - 12 = 8 more.
  wide->addField("x", TypeInt32::Instance(), "");
  wide->addField("y", TypeInt32::Instance(), "");
  for (int i = 0; i < 20; ++i)
    wide->addField("f" + std::to_string(i), TypeInt32::Instance(), "");
  // The error is caught and its text searched, because the test cares about where the list is cut
  // and not about the whole message.
  const std::string wideText = TestSupport::thrown([&] { s.defs->createStructure(Shop, wide); }).message;
  EXPECT_NE(wideText.find("field f11:int32 added; 8 more."), std::string::npos) << wideText;
  EXPECT_EQ(wideText.find("f12"), std::string::npos) << wideText;
  const auto doubles = TypeVector::make(TypeDouble::Instance());
  auto small = ValueVector::make(doubles, false, nullptr);
  small->append(ValueDouble::make(1.0));
  auto large = ValueVector::make(doubles, false, nullptr);
  // With 4096 numbers this default is too long to print in an error. The one-element default is
  // written out as [1.0], while this one is only described.
  for (int i = 0; i < 4096; ++i)
    large->append(ValueDouble::make(double(i)));
  auto held = TypeStructureDescriptor::make("Held", "");
  // No type is passed here; the field takes it from the default value.
  held->addField("v", small, "");
  s.defs->createStructure(Shop, held);
  auto heavier = TypeStructureDescriptor::make("Held", "");
  heavier->addField("v", large, "");
  const std::string heavyText = TestSupport::thrown([&] { s.defs->createStructure(Shop, heavier); }).message;
  EXPECT_NE(heavyText.find("field v's default differs: registered [1.0], given a default holding "),
            std::string::npos)
      << heavyText;
  // The bound keeps the large default from entering the text by some other path, whatever wording
  // describes it.
  EXPECT_LT(heavyText.size(), 400u) << heavyText;
  // The same definition again has no differences to report, so the message ends after the refusal.
  expectError([&] { makePoint(*s.defs); }, "TypeErrors", 83, structure);
  expectError([&] { makeColor(*s.defs); }, "TypeErrors", 83, enumeration);
  // A concept's id depends on its parent, so a Book without a parent has another id than the
  // registered one. The refusal therefore has to go by the name, and the report then gives the
  // parent as the difference.
  expectError(
      [&] { s.defs->createConcept(Shop, "Book", ""); }, "TypeErrors", 83,
      "the type Shop::Book is already registered for a concept [createConcept]. The concept given differs "
      "from the one registered: parent differs: registered Shop::Item, given none.");
}

TEST(DefinitionsCreate, DefaultsNameOnlyTypesOfTheRegistry) {
  Shopfront s;
  auto other = Definitions::make();
  // The Item made here has the same name and no parent, so it has the same id as s.item. That
  // makes Comic a descendant of Item as far as itemKey is concerned, although s.defs does not know
  // Comic.
  auto comic = other->createConcept(Shop, "Comic", other->createConcept(Shop, "Item", ""), "");
  auto foreignPoint = makePoint(*other, Store);
  auto foreignColor = makeColor(*other, Store);
  auto itemKey = TypeKey::make(s.item);
  const UUId instance = UUId::parse("00000000-0000-4000-8000-000000000001");
  // Builds a vector of two keys. The first names Book, which is registered, so a refusal must come
  // from the second, the one under test. Without a concept the second is the invalid key.
  auto keys = [&](const std::shared_ptr<TypeConcept> &concept_) {
    auto vector = ValueVector::make(TypeVector::make(itemKey), false, nullptr);
    vector->append(ValueKey::make(itemKey, s.book, instance));
    vector->append(concept_ ? ValueKey::make(itemKey, concept_, instance) : ValueKey::make(itemKey));
    return vector;
  };
  // The same pattern for any boxes: the first box holds a registered Point and the second holds
  // the value under test. A walk that stopped after the first element would miss the foreign type.
  auto boxes = [&](const std::shared_ptr<Value> &held) {
    auto vector = ValueVector::make(TypeVector::make(TypeAny::Instance()), false, nullptr);
    vector->append(ValueAny::make(Value::create(s.point)));
    vector->append(ValueAny::make(held));
    return vector;
  };
  // A vector of keys whose field type, key of Item, is fully registered. The foreign concept shows
  // up in the key's value alone.
  auto anyKeys = ValueVector::make(TypeVector::make(itemKey), false, nullptr);
  anyKeys->append(ValueKey::make(itemKey, comic, instance));
  struct Case {
    std::string name;
    std::shared_ptr<Value> defaultValue;
    std::string refusal; // empty: made
  };
  // The type of the field is known to the registry in every row, vector of key or vector of any,
  // so a refusal here comes from looking into the default value. In Colors the foreign enumeration
  // appears as the element type of a boxed vector.
  const std::vector<Case> cases = {
      {"Shelf", keys(s.album), ""},
      {"Empty", keys(nullptr), ""}, // the invalid key names no concept
      {"Boxes", boxes(ValueKey::make(TypeKey::make(s.media), s.book, instance)), ""},
      {"Comics", keys(comic), "unregistered concept " + braced(comic->runtimeId) + " [createStructure]."},
      {"Strangers", boxes(Value::create(foreignPoint)),
       "unregistered struct " + braced(foreignPoint->runtimeId) + " [createStructure]."},
      {"Colors", boxes(Value::create(TypeVector::make(foreignColor))),
       "unregistered enum " + braced(foreignColor->runtimeId) + " [createStructure]."},
      // A key inside a box, a box inside a box.
      {"Boxed", boxes(anyKeys), "unregistered concept " + braced(comic->runtimeId) + " [createStructure]."},
      {"Nested", boxes(boxes(Value::create(foreignPoint))),
       "unregistered struct " + braced(foreignPoint->runtimeId) + " [createStructure]."},
  };
  auto codec = StreamBinaryCodec::Instance();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto descriptor = TypeStructureDescriptor::make(c.name, "");
    descriptor->addField("what", c.defaultValue->type(), c.defaultValue, "");
    if (!c.refusal.empty()) {
      // A refused structure leaves the digest as it was, so later rows still run against a clean
      // set of registered names.
      const auto before = s.defs->hexDigest();
      expectError([&] { s.defs->createStructure(Shop, descriptor); }, "TypeErrors", 85, c.refusal,
                  "Tavik.DefinitionsCollector");
      EXPECT_EQ(s.defs->hexDigest(), before);
      continue;
    }
    auto structure = s.defs->createStructure(Shop, descriptor);
    // Decoding builds a registry from the encoded bytes alone. It succeeds only if the concepts
    // and types that the default names were encoded with it, which is what the refusals above
    // protect.
    auto back = DefinitionsDecoder::decode(DefinitionsEncoder::encode(s.defs, codec), codec);
    EXPECT_EQ(back->hexDigest(), s.defs->hexDigest());
    // The digest alone would not show which field changed, so the default itself is compared after
    // the round trip. The structure is found by its runtime id, which the round trip keeps.
    EXPECT_TRUE(
        back->checkStructure(structure->runtimeId)->check("what")->defaultValue()->equal(c.defaultValue));
  }
}

// The binary form writes a text up to its first NUL, so a text holding one
// would be stored cut: every create operation refuses it in any name or
// documentation it takes, and stores nothing.
TEST(DefinitionsCreate, TextsHoldingANulAreRefused) {
  Shopfront s;
  // The length is given because building the string from the literal alone would stop at the NUL
  // and yield just "a".
  const std::string nul("a\0b", 3);
  const NameSpace nulSpace(UUId::parse("aaaaaaaa-0000-4000-8000-000000000002"), "Sh" + nul);
  // Takes the three texts of an enumeration separately, so each row puts the NUL in one place and
  // leaves the other two harmless. The structure helper below works the same way.
  auto enumeration = [&](const std::string &doc, const std::string &caseName, const std::string &caseDoc) {
    auto descriptor = TypeEnumerationDescriptor::make("Tone", doc);
    descriptor->addCase(caseName, caseDoc);
    return descriptor;
  };
  auto structure = [&](const std::string &doc, const std::string &fieldName, const std::string &fieldDoc) {
    auto descriptor = TypeStructureDescriptor::make("Size", doc);
    descriptor->addField(fieldName, TypeInt32::Instance(), fieldDoc);
    return descriptor;
  };
  struct Case {
    std::function<void()> action;
    std::string context;
    int64_t code = 1; // ContainerErrors::unexpectedNulCharacter
  };
  // Case names, field names and documentation give the NUL error, code 1. Type, namespace and
  // attachment names go through the identifier check first, so a NUL there is reported as an
  // invalid identifier, code 81.
  const std::vector<Case> cases = {
      {[&] { s.defs->createConcept(Shop, "Pen", nul); }, "createConcept"},
      {[&] { s.defs->createConcept(Shop, "Pen", s.item, nul); }, "createConcept"},
      {[&] { s.defs->createClub(Shop, "Tools", nul); }, "createClub"},
      {[&] { s.defs->createEnumeration(Shop, enumeration(nul, "red", "")); }, "createEnumeration"},
      {[&] { s.defs->createEnumeration(Shop, enumeration("", nul, "")); }, "createEnumeration"},
      {[&] { s.defs->createEnumeration(Shop, enumeration("", "red", nul)); }, "createEnumeration"},
      {[&] { s.defs->createStructure(Shop, structure(nul, "w", "")); }, "createStructure"},
      {[&] { s.defs->createStructure(Shop, structure("", nul, "")); }, "createStructure"},
      {[&] { s.defs->createStructure(Shop, structure("", "w", nul)); }, "createStructure"},
      {[&] { s.defs->createAttachment(Shop, "note", s.item, TypeString::Instance(), nul); },
       "createAttachment"},
      // Names are identifiers, which hold no NUL.
      {[&] { s.defs->createConcept(Shop, nul, ""); }, "createConcept", 81},
      {[&] { s.defs->createConcept(nulSpace, "Pen", ""); }, "createConcept", 81},
      {[&] { s.defs->createClub(Shop, nul, ""); }, "createClub", 81},
      {[&] { s.defs->createEnumeration(Shop, TypeEnumerationDescriptor::make(nul, "")); },
       "createEnumeration", 81},
      {[&] { s.defs->createStructure(nulSpace, structure("", "w", "")); }, "createStructure", 81},
      {[&] { s.defs->createAttachment(Shop, nul, s.item, TypeString::Instance(), ""); }, "createAttachment",
       81},
  };
  for (const auto &c : cases) {
    const auto before = s.defs->hexDigest();
    if (c.code == 1) {
      expectError(c.action, "ContainerErrors", 1, "Unexpected NUL character in a string [" + c.context + "].",
                  "Tavik.Definitions");
    } else {
      // The rows with code 81 state just the function expected in the error, not its full text.
      TestSupport::expectErrorIn(c.action, "TypeErrors", c.code, c.context, "Tavik.Definitions");
    }
    EXPECT_EQ(s.defs->hexDigest(), before);
  }
}

TEST(DefinitionsCreate, AttachmentNamesAreUniquePerKeyTypeAndMembershipsOnce) {
  Shopfront s;
  // Uniqueness goes by the exact key type. Book is a child of Item and a member of Media, yet doc
  // may exist once for each of the three, which gives the count of 3 below.
  EXPECT_NO_THROW(s.defs->createAttachment(Shop, "doc", s.book, s.shape, ""));
  EXPECT_NO_THROW(s.defs->createAttachment(Shop, "doc", s.media, s.point, ""));
  EXPECT_EQ(s.defs->attachments().size(), 3u);
  // Book is already a member from the fixture. Adding it again is accepted without effect, so
  // after Album the club has 2 members and not 3.
  s.defs->createMembership(s.media, s.book);
  s.defs->createMembership(s.media, s.album);
  EXPECT_EQ(s.media->members().size(), 2u);
}

TEST(DefinitionsCreate, MembershipGoesToThisRegistrysClub) {
  Shopfront s;
  auto copy = s.defs->copy();
  // The club object passed belongs to the original; the copy keeps its own.
  copy->createMembership(s.media, s.album);
  // The copy uses the passed club merely to find its own club with the same runtime id. Changing
  // the passed object instead would alter the original registry through its copy.
  EXPECT_FALSE(s.media->isMember(s.album));
  EXPECT_TRUE(copy->checkClub(s.media->runtimeId)->isMember(s.album));
}

TEST(DefinitionsMerge, DigestIsIndependentOfCreationOrderAndMemberships) {
  auto forward = Definitions::make();
  auto a = forward->createConcept(Shop, "A", "");
  forward->createClub(Shop, "K", "");
  makeColor(*forward);
  auto backward = Definitions::make();
  makeColor(*backward);
  auto club = backward->createClub(Shop, "K", "");
  // Same name and no parent as in the forward registry, hence the same id, although it is created
  // last here and first there.
  auto a2 = backward->createConcept(Shop, "A", "");
  EXPECT_EQ(forward->hexDigest(), backward->hexDigest());
  EXPECT_TRUE(forward->equal(backward));
  backward->createMembership(club, a2);
  // The club gained a member in one registry and the digests still agree. A digest comparison
  // therefore says nothing about memberships.
  EXPECT_EQ(forward->hexDigest(), backward->hexDigest());
  // A new definition, unlike a new membership, makes the registries unequal.
  backward->createConcept(Shop, "B", a2, "");
  EXPECT_FALSE(forward->equal(backward));
  (void)a;
}

TEST(DefinitionsMerge, ExtendReportsWhatItAdded) {
  Shopfront s;
  auto target = Definitions::make();
  // Same id as the source's Item in spite of the different documentation. It therefore counts as
  // present: extend neither reports it nor treats it as a conflict.
  auto item = target->createConcept(Shop, "Item", "other documentation");
  auto media = target->createClub(Shop, "Media", "");
  auto info = target->extend(s.defs);
  EXPECT_EQ(info.conceptRuntimeIds, (std::set<UUId>{s.book->runtimeId, s.album->runtimeId}));
  EXPECT_TRUE(info.clubRuntimeIds.empty());
  // The club itself was already in the target, but its member Book was not, so the addition is
  // reported under the club's id while the set of added clubs stays empty.
  EXPECT_EQ(info.memberships, (std::map<UUId, std::set<UUId>>{{media->runtimeId, {s.book->runtimeId}}}));
  EXPECT_EQ(info.enumerationRuntimeIds, (std::set<UUId>{s.color->runtimeId}));
  EXPECT_EQ(info.structureRuntimeIds, (std::set<UUId>{s.point->runtimeId, s.shape->runtimeId}));
  EXPECT_EQ(info.attachmentRuntimeIds, (std::set<UUId>{s.doc->runtimeId}));
  // Two concepts, one club with new members, one enumeration, two structures and one attachment: 2
  // + 1 + 1 + 2 + 1 = 7.
  EXPECT_EQ(info.count(), 7u);
  EXPECT_EQ(target->checkConcept(item->runtimeId), item); // own object kept
  // Equal digests, although the target kept its own documentation for Item: documentation is not
  // part of the digest.
  EXPECT_EQ(target->hexDigest(), s.defs->hexDigest());
  EXPECT_EQ(target->extend(s.defs).count(), 0u);
  // A registry may be extended with itself, which adds nothing.
  EXPECT_EQ(target->extend(target).count(), 0u);

  // Two new members of an existing club make one memberships entry.
  s.defs->createMembership(s.media, s.album);
  s.defs->createMembership(s.media, s.item);
  auto again = target->extend(s.defs);
  EXPECT_EQ(again.memberships.at(media->runtimeId), (std::set<UUId>{s.album->runtimeId, s.item->runtimeId}));
  // The count goes by clubs that gained members, not by members: two new members in one club count
  // as 1.
  EXPECT_EQ(again.count(), 1u);
}

TEST(DefinitionsMerge, ExtendRefusesConflictsWhole) {
  auto clubs = Definitions::make();
  // A club and a concept with the same namespace and name get the same runtime id, which is the
  // clash this test needs. The message prints Shop::A twice because the names do not differ, just
  // the kinds.
  auto club = clubs->createClub(Shop, "A", "");
  makeColor(*clubs);
  auto concepts = Definitions::make();
  concepts->createConcept(Shop, "A", "");
  // B would be fine to add on its own. The unchanged digest after the refusal shows that it was
  // not added either, so extend takes over everything or nothing.
  concepts->createConcept(Shop, "B", "");
  const auto before = clubs->hexDigest();
  const Error error = DefsTest::thrown([&] { clubs->extend(concepts); });
  EXPECT_EQ(error.code, 86);
  EXPECT_EQ(error.message,
            "The type Shop::A and the type Shop::A differ in definition but use the same runtime ID " +
                braced(club->runtimeId) +
                ".This means that definitions are globally corrupted and the ecosystem is no longer "
                "sustainable [extend].");
  EXPECT_EQ(clubs->hexDigest(), before);
  // Bringing in the concepts alone meets the same clash and is refused in the same way.
  expectError([&] { clubs->extendConcepts(concepts); }, "TypeErrors", 86);
  EXPECT_EQ(clubs->hexDigest(), before);
}

// What the create operations refuse, extend refuses too, before it adds
// anything: a type of a name already taken under another runtime id, and an
// attachment of a name and key type already taken.
TEST(DefinitionsMerge, ExtendRefusesNamesThatCreateRefuses) {
  Shopfront s;
  struct Case {
    const char *name;
    // Puts into the empty target the one definition that will clash with the fixture's registry.
    std::function<void(Definitions &)> prepare;
    int code;
  };
  const std::vector<Case> cases = {
      {"a concept of another parent", [](Definitions &d) { d.createConcept(Shop, "Book", ""); }, 83},
      {"an enumeration of that name",
       [](Definitions &d) {
         // The fixture has a structure named Point, so here the kinds differ as well as the ids.
         auto descriptor = TypeEnumerationDescriptor::make("Point", "");
         descriptor->addCase("a", "");
         d.createEnumeration(Shop, descriptor);
       },
       83},
      {"an attachment of another document type",
       [](Definitions &d) {
         // The Item made here has the same id as the fixture's Item, so the key types agree. What
         // is left to refuse is the attachment: same name, same key type, other document type,
         // hence code 84 and not 83.
         d.createAttachment(Shop, "doc", d.createConcept(Shop, "Item", ""), TypeInt32::Instance(), "");
       },
       84},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto target = Definitions::make();
    c.prepare(*target);
    const auto before = target->hexDigest();
    // The number of types is compared next to the digest, as a second sign that nothing was added
    // before the refusal.
    const auto count = target->types().size();
    expectError([&] { target->extend(s.defs); }, "TypeErrors", c.code);
    EXPECT_EQ(target->hexDigest(), before);
    EXPECT_EQ(target->types().size(), count);
  }
}

TEST(DefinitionsMerge, ExtendConceptsBringsParents) {
  Shopfront s;
  auto target = Definitions::make();
  auto added = target->extendConcepts(s.defs);
  // The target was empty, so the returned set holds all three concept ids. The source also has a
  // club and structures, and these stay behind.
  EXPECT_EQ(added, s.defs->conceptRuntimeIds());
  EXPECT_TRUE(target->clubs().empty());
  EXPECT_TRUE(target->structures().empty());
}

TEST(DefinitionsMerge, ContainsCopyAndExtractKeepClubsApart) {
  Shopfront s;
  EXPECT_TRUE(s.defs->contains(s.defs));
  auto copy = s.defs->copy();
  EXPECT_EQ(copy->hexDigest(), s.defs->hexDigest());
  // A club can gain members after it was made, so the copy must hold its own object; sharing it
  // would leak memberships between registries. The concepts do not change and are shared by
  // pointer.
  EXPECT_NE(copy->checkClub(s.media->runtimeId), s.media);
  EXPECT_EQ(copy->checkConcept(s.item->runtimeId), s.item); // immutable types shared
  copy->createMembership(copy->checkClub(s.media->runtimeId), s.album);
  EXPECT_FALSE(s.media->isMember(s.album));
  // The copy's Media now has Album as a member and the original's does not, yet the original still
  // contains the copy. Containment looks at definitions and not at memberships.
  EXPECT_TRUE(s.defs->contains(copy));
  copy->createConcept(Shop, "Extra", "");
  EXPECT_FALSE(s.defs->contains(copy));
  EXPECT_TRUE(copy->contains(s.defs));
  EXPECT_NE(copy->hexDigest(), s.defs->hexDigest());

  // Extract what the attachment needs: its types, the club and its members with parents.
  auto collector = s.defs->collector();
  // From the attachment the walk reaches the key Item and the document Shape, then Point, Color
  // and the club Media, and through the club its member Book. Nothing leads to Album, so the
  // extract below lacks it.
  collector->collectAttachment("test", s.doc);
  auto extracted = s.defs->extract(collector);
  EXPECT_EQ(extracted->conceptRuntimeIds(), (std::set<UUId>{s.item->runtimeId, s.book->runtimeId}));
  EXPECT_EQ(extracted->structureRuntimeIds(), (std::set<UUId>{s.point->runtimeId, s.shape->runtimeId}));
  EXPECT_EQ(extracted->attachmentRuntimeIds(), (std::set<UUId>{s.doc->runtimeId}));
  auto extractedClub = extracted->checkClub(s.media->runtimeId);
  EXPECT_NE(extractedClub, s.media);
  // An extract is a full registry of its own that accepts new definitions and memberships. Its
  // club is a separate object, so the membership added next does not reach the source.
  extracted->createConcept(Shop, "Late", "");
  extracted->createMembership(extractedClub, extracted->checkConcept(s.item->runtimeId));
  EXPECT_FALSE(s.media->isMember(s.item));

  // A collector belongs to the registry that made it. One from a copy is refused even though the
  // copy began with the same definitions.
  expectError([&] { s.defs->extract(copy->collector()); }, "TypeErrors", 88,
              "the collector is not used by the definitions from which it was created [extract].");
  // Ids the collector names but the registry lacks: the standard out-of-range error.
  auto foreign = Definitions::make();
  foreign->createConcept(Shop, "Item", "");
  auto c2 = s.defs->collector();
  // Collecting succeeds because both Item and Point are registered, and the attachment's own fresh
  // id is recorded as it is. The unknown id comes to light in extract, when it is looked up.
  c2->collectAttachment("test",
                        Attachment::make(TypeName(Shop, "ghost"), s.item, s.point, UUId::create(), ""));
  try {
    s.defs->extract(c2);
    FAIL();
  } catch (const std::out_of_range &error) {
    // The text is compared in full, including the two spaces after the colon.
    EXPECT_STREQ(error.what(), "map::at:  key not found");
  }
}

// A key default may name an instance of a descendant of the key type's
// concept; the default is written with that concept, so an extracted
// registry must keep it (with its parents) to read back.
TEST(DefinitionsMerge, ExtractKeepsTheConceptsThatKeyDefaultsName) {
  Shopfront s;
  auto paperback = s.defs->createConcept(Shop, "Paperback", s.book, "");
  // Nothing refers to this concept, so it must be missing from the extract in every row.
  s.defs->createConcept(Shop, "Unused", "");
  auto itemKey = TypeKey::make(s.item);
  const UUId first = UUId::parse("00000000-0000-4000-8000-000000000001");
  const UUId second = UUId::parse("00000000-0000-4000-8000-000000000002");
  auto keys = ValueVector::make(TypeVector::make(itemKey), false, nullptr);
  // Album appears in the key value and not in the type, which names Item alone. A collector that
  // walked types without their defaults would lose it.
  keys->append(ValueKey::make(itemKey, s.album, second));
  struct Case {
    std::string name;
    std::shared_ptr<Type> type;
    std::shared_ptr<const Value> defaultValue;
    std::set<UUId> concepts;
  };
  // Each row lists the concepts expected in the extract. DeepLoan names Paperback, whose parent is
  // Book, whose parent is Item, so one key brings three concepts; NoLoan adds nothing to the Item
  // of its key type.
  const std::vector<Case> cases = {
      {"Loan", itemKey, ValueKey::make(itemKey, s.book, first), {s.item->runtimeId, s.book->runtimeId}},
      {"DeepLoan",
       itemKey,
       ValueKey::make(itemKey, paperback, first),
       {s.item->runtimeId, s.book->runtimeId, paperback->runtimeId}},
      {"Loans", keys->type(), keys, {s.item->runtimeId, s.album->runtimeId}},
      // The invalid key names no concept to keep.
      {"NoLoan", itemKey, ValueKey::make(itemKey), {s.item->runtimeId}},
  };
  for (const auto &c : cases) {
    auto descriptor = TypeStructureDescriptor::make(c.name, "");
    descriptor->addField("what", c.type, c.defaultValue, "");
    auto structure = s.defs->createStructure(Shop, descriptor);
    // A new collector for each row. The structures pile up in s.defs from row to row, but each
    // extract holds just what its own structure reaches.
    auto collector = s.defs->collector();
    collector->collectType("test", structure);
    auto extracted = s.defs->extract(collector);
    EXPECT_EQ(extracted->conceptRuntimeIds(), c.concepts) << c.name;
    auto codec = StreamBinaryCodec::Instance();
    // This is the point of keeping the concepts: the extract is decoded with no help from the
    // registry it came from, so a concept missing for a key default would make it unreadable.
    auto back = DefinitionsDecoder::decode(DefinitionsEncoder::encode(extracted, codec), codec);
    EXPECT_EQ(back->hexDigest(), extracted->hexDigest()) << c.name;
    EXPECT_TRUE(
        back->checkStructure(structure->runtimeId)->check("what")->defaultValue()->equal(c.defaultValue))
        << c.name;
  }
}

TEST(DefinitionsCollector, CollectsWhatTypesUse) {
  Shopfront s;
  auto collect = [&](const std::shared_ptr<Type> &type) {
    auto collector = s.defs->collector();
    collector->collectType("test", type);
    return collector;
  };
  auto plain = collect(TypeVector::make(TypeInt32::Instance()));
  EXPECT_TRUE(plain->conceptRuntimeIds().empty());
  EXPECT_FALSE(plain->hasAny());

  // A club brings its members and their parents: Media has Book, and Book has Item. Album is
  // neither, so it is not collected.
  auto club = collect(TypeKey::make(s.media));
  EXPECT_EQ(club->clubRuntimeIds(), (std::set<UUId>{s.media->runtimeId}));
  EXPECT_EQ(club->conceptRuntimeIds(), (std::set<UUId>{s.item->runtimeId, s.book->runtimeId}));

  // An any can hold a value of any type in the registry, so nothing may be left out: the collector
  // sets a flag and takes all concepts and structures.
  auto any = collect(TypeVector::make(TypeAny::Instance()));
  EXPECT_TRUE(any->hasAny());
  EXPECT_EQ(any->conceptRuntimeIds(), s.defs->conceptRuntimeIds());
  EXPECT_EQ(any->structureRuntimeIds(), s.defs->structureRuntimeIds());

  // A key to any concept may name each registered concept, so all are taken, but it does not refer
  // to a club, so the club set stays empty.
  auto anyConcept = collect(TypeKey::make(TypeAnyConcept::Instance()));
  EXPECT_TRUE(anyConcept->hasAnyConcept());
  EXPECT_EQ(anyConcept->conceptRuntimeIds(), s.defs->conceptRuntimeIds());
  EXPECT_TRUE(anyConcept->clubRuntimeIds().empty());

  auto other = Definitions::make();
  auto foreignPoint = makePoint(*other, Store);
  // The name passed to collectType, here "test", appears in brackets in the error, so the refusal
  // points to the caller and not to the collector.
  expectError([&] { collect(TypeVector::make(foreignPoint)); }, "TypeErrors", 85,
              "unregistered struct " + braced(foreignPoint->runtimeId) + " [test].",
              "Tavik.DefinitionsCollector");
}

TEST(DefinitionsCollector, WalksAWebOfStructuresOnceEach) {
  // Each structure uses the two before it: walking every use again would
  // take exponential time; the closure is every structure and concept.
  auto defs = Definitions::make();
  std::vector<std::shared_ptr<TypeStructure>> structures;
  std::vector<std::shared_ptr<TypeConcept>> concepts;
  // Each concept is a child of the one before it, and structure i uses concept i and structures i
  // - 1 and i - 2. The last structure therefore reaches all 90 of each, along a number of paths
  // that grows like the Fibonacci numbers.
  for (size_t i = 0; i < 90; ++i) {
    concepts.push_back(
        defs->createConcept(Shop, "C" + std::to_string(i), concepts.empty() ? nullptr : concepts.back(), ""));
    auto descriptor = TypeStructureDescriptor::make("S" + std::to_string(i), "");
    descriptor->addField("owner", TypeKey::make(concepts.back()), "");
    if (i >= 1) {
      descriptor->addField("previous", TypeOptional::make(structures[i - 1]), "");
    }
    if (i >= 2) {
      descriptor->addField("history", TypeVector::make(structures[i - 2]), "");
    }
    structures.push_back(defs->createStructure(Shop, descriptor));
  }
  auto collector = defs->collector();
  collector->collectType("test", structures.back());
  // Both sets must be complete: skipping what was already visited may save work but must not drop
  // an id.
  EXPECT_EQ(collector->structureRuntimeIds(), defs->structureRuntimeIds());
  EXPECT_EQ(collector->conceptRuntimeIds(), defs->conceptRuntimeIds());
  // Collecting again, or a structure already collected, changes nothing.
  collector->collectType("test", structures[40]);
  EXPECT_EQ(collector->structureRuntimeIds(), defs->structureRuntimeIds());
  auto first = defs->collector();
  // Collecting from near the start shows that the walk goes to what is used and not to the users:
  // S1 reaches S0 and the concepts C1 and C0, and nothing later.
  first->collectType("test", structures[1]);
  EXPECT_EQ(first->structureRuntimeIds(),
            (std::set<UUId>{structures[0]->runtimeId, structures[1]->runtimeId}));
  EXPECT_EQ(first->conceptRuntimeIds(), (std::set<UUId>{concepts[0]->runtimeId, concepts[1]->runtimeId}));
  // The closure of the last structure is the whole registry, so the extract has the same digest as
  // its source.
  EXPECT_EQ(defs->extract(collector)->hexDigest(), defs->hexDigest());
}

TEST(DefinitionsInspector, FindsByNameAndTellsAmbiguity) {
  Shopfront s;
  // Puts a second Point in another namespace before the inspector is made, so the short name Point
  // no longer identifies one type.
  auto storePoint = makePoint(*s.defs, Store);
  auto inspector = DefinitionsInspector::make(s.defs);
  EXPECT_EQ(inspector->checkStructure(TypeName(Shop, "Point")), s.point);
  // Two types are called Point, so the text form carries the namespace. Shape is the only one of
  // its name and is shown without it.
  EXPECT_EQ(inspector->representation(TypeName(Shop, "Point")), "Shop::Point");
  EXPECT_EQ(inspector->representation(TypeName(Shop, "Shape")), "Shape");
  EXPECT_EQ(inspector->nameSpaces().size(), 2u);
  EXPECT_EQ(inspector->checkAttachment("Shop::Item.doc"), s.doc);
  // The name exists, but as a concept. The club lookup treats it as unknown and does not mention
  // the other kind.
  expectError([&] { inspector->checkClub(TypeName(Shop, "Item")); }, "TypeErrors", 90,
              "Unknown type name id Shop::Item [checkClub].", "Tavik.DefinitionsInspector");
  expectError([&] { inspector->checkAttachment("nope"); }, "TypeErrors", 91,
              "Unknown attachment identifier nope [checkAttachment].");
  EXPECT_FALSE(inspector->isAmbiguous(s.doc));
  auto storeItem = s.defs->createConcept(Store, "Item", "");
  // Same namespace, same attachment name, and a key type that is also called Item but lives in
  // Store. With the namespaces left out the two attachments read alike.
  auto twin = s.defs->createAttachment(Shop, "doc", storeItem, s.point, "");
  // The registry changed after the first inspector was made, so a new one is needed to see the
  // twin. An inspector works from the definitions present when it was built.
  auto later = DefinitionsInspector::make(s.defs);
  EXPECT_TRUE(later->isAmbiguous(s.doc));
  EXPECT_TRUE(later->isAmbiguous(twin));
  EXPECT_EQ(inspector->queryConcept(TypeName(Store, "Item")), nullptr); // built before
  (void)storePoint;
}

} // namespace test_definitions
