// Keys browsed through a document store: KeyHelper, KeyNamer and KeyErrors.
#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_Definitions.h"
#include "Tavik_JsonValueDecoder.h"
#include "Tavik_JsonValueEncoder.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_KeyHelper.h"
#include "Tavik_KeyNamer.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeAnyConcept.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

#include "defs_test_support.h"
#include "store_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace test_keys {

using namespace Tavik;
using DefsTest::Shop;
using TestSupport::expectError;

namespace {

using StoreTest::MemoryStore;

// Shape <- Circle, Shape <- Square, Lone; the club Round holds Circle.
struct Registry {
  // Members are initialised in the order they are declared, so defs has to stay first and shape
  // has to come before circle and square, which take it as their parent. Some tests add clubs or
  // attachments to defs, and each test therefore builds a Registry of its own.
  std::shared_ptr<Definitions> defs = Definitions::make();
  std::shared_ptr<TypeConcept> shape = defs->createConcept(Shop, "Shape", "");
  std::shared_ptr<TypeConcept> circle = defs->createConcept(Shop, "Circle", shape, "");
  std::shared_ptr<TypeConcept> square = defs->createConcept(Shop, "Square", shape, "");
  std::shared_ptr<TypeConcept> lone = defs->createConcept(Shop, "Lone", "");
  std::shared_ptr<TypeClub> round = defs->createClub(Shop, "Round", "");
  // info and badge stay null until the constructor body runs, because a structure is created from
  // a descriptor that must already hold its fields.
  std::shared_ptr<TypeStructure> info;
  std::shared_ptr<TypeStructure> badge; // "name" is not a string
  std::shared_ptr<Attachment> shapeName, shapeColor, circleInfo, circleBadge, squareName, roundTag, anyNote;

  // The order of steps matters: info and badge are passed by value of the pointer to
  // createAttachment, so both structures must exist before circleInfo and circleBadge are made.
  // Two attachments share the written name "name", one on shape with a string and one on square
  // with an int32.
  Registry() {
    defs->createMembership(round, circle);
    auto infoDescriptor = TypeStructureDescriptor::make("Info", "");
    infoDescriptor->addField("name", TypeString::Instance(), "");
    infoDescriptor->addField("r", TypeInt32::Instance(), "");
    info = defs->createStructure(Shop, infoDescriptor);
    auto badgeDescriptor = TypeStructureDescriptor::make("Badge", "");
    badgeDescriptor->addField("name", TypeInt32::Instance(), "");
    badge = defs->createStructure(Shop, badgeDescriptor);
    shapeName = defs->createAttachment(Shop, "name", shape, TypeString::Instance(), "");
    shapeColor = defs->createAttachment(Shop, "color", shape, TypeString::Instance(), "");
    circleInfo = defs->createAttachment(Shop, "info", circle, info, "");
    circleBadge = defs->createAttachment(Shop, "badge", circle, badge, "");
    squareName = defs->createAttachment(Shop, "name", square, TypeInt32::Instance(), "");
    roundTag = defs->createAttachment(Shop, "tag", round, TypeString::Instance(), "");
    anyNote = defs->createAttachment(Shop, "note", TypeAnyConcept::Instance(), TypeString::Instance(), "");
  }

  // The key type is built from the same concept that the key names. Tests that need the two to
  // differ, such as a circle seen through key<Shape>, call ValueKey::make with three arguments or
  // go through toClubKey.
  std::shared_ptr<ValueKey> key(const std::shared_ptr<TypeConcept> &concept_, const std::string &id) const {
    return ValueKey::make(TypeKey::make(concept_), UUId::parse(id));
  }

  std::shared_ptr<Value> infoDocument(const std::string &name) const {
    auto document = ValueStructure::make(info);
    document->set("name", ValueString::make(name));
    return document;
  }

  // Position of an attachment in registry order.
  std::size_t rank(const std::shared_ptr<Attachment> &attachment) const {
    // The list is held in a local so that the search and the subtraction work on one container. An
    // attachment that is not registered gives the size of the list, not an error, so pass one
    // created in this registry.
    auto all = defs->attachments();
    return std::find(all.begin(), all.end(), attachment) - all.begin();
  }
};

// The three ids differ in their last two digits alone. A test may use one id under several
// concepts, as with C1 for both a circle and a shape, to speak of the same instance at two levels.
const std::string C1 = "00000000-0000-4000-8000-0000000000c1";
const std::string S1 = "00000000-0000-4000-8000-0000000000a1";
const std::string Q1 = "00000000-0000-4000-8000-0000000000b1";

} // namespace

// Pins the texts and codes that other tests rely on. The second argument shows up in brackets at
// the end of each checked message, while the first appears in none of them. Code 4 of
// notAKeyOfType is the one the ValueKey tests expect from a refused decode.
TEST(KeyErrors, Catalogue) {
  Registry r;
  EXPECT_EQ(KeyErrors::unexpectedKeyType("C", "op", r.info).message,
            "Expected a type for a concept, a club or any_concept, got Shop::Info [op].");
  EXPECT_EQ(KeyErrors::keyTypeIsNotAConcept("C", "op", r.round).message,
            "the type Shop::Round is not a concept [op].");
  auto error = KeyErrors::unexpectedConceptForKeyClub("C", "op", r.square, r.round);
  EXPECT_EQ(error.domain, "KeyErrors");
  EXPECT_EQ(error.code, 3);
  EXPECT_EQ(error.message, "the concept Shop::Square is not a member of Shop::Round [op].");
  EXPECT_EQ(KeyErrors::isInvalid("C", "op").code, 10);
  auto notOfType = KeyErrors::notAKeyOfType("C", "op", r.shape, TypeKey::make(r.circle));
  EXPECT_EQ(notOfType.code, 4);
  EXPECT_EQ(notOfType.message, "a key of the concept Shop::Shape is no value of key<Shop::Circle> [op].");
}

namespace {
// Keys seen through key types, and whether the type admits them: one answer
// for every reader of values from outside.
struct KeyCase {
  const char *name;
  // The type through which the reader looks at the key. It may disagree with concept_, which is
  // the concept the key itself names, and that disagreement is what the refused rows are about.
  std::shared_ptr<TypeKey> keyType;
  std::shared_ptr<TypeConcept> concept_;
  UUId id;
  bool admitted;
};

// The caller must already have made shape a member of roundShapes, since the Registry has no club
// holding a parent concept. The rows show that a key passes downwards, from a type to concepts
// below it, and not upwards or sideways. The invalid concept passes with the nil id and fails with
// a real one, while a real concept passes even with the nil id.
std::vector<KeyCase> keyCases(const Registry &r, const std::shared_ptr<TypeClub> &roundShapes) {
  const UUId id = UUId::parse(C1);
  const auto invalid = TypeConcept::Invalid();
  return {
      {"its own concept", TypeKey::make(r.circle), r.circle, id, true},
      {"a concept below it", TypeKey::make(r.shape), r.circle, id, true},
      {"its parent", TypeKey::make(r.circle), r.shape, id, false},
      {"a sibling", TypeKey::make(r.circle), r.square, id, false},
      {"an unrelated concept", TypeKey::make(r.shape), r.lone, id, false},
      {"the invalid key", TypeKey::make(r.circle), invalid, UUId(), true},
      {"the invalid concept with a real id", TypeKey::make(r.circle), invalid, id, false},
      {"a real concept with the nil id", TypeKey::make(r.circle), r.circle, UUId(), true},
      {"a club member", TypeKey::make(r.round), r.circle, id, true},
      {"below a club member", TypeKey::make(roundShapes), r.circle, id, true},
      {"the member itself", TypeKey::make(roundShapes), r.shape, id, true},
      {"no club member", TypeKey::make(r.round), r.square, id, false},
      {"the invalid key of a club", TypeKey::make(r.round), invalid, UUId(), true},
      {"the invalid concept with a real id in a club", TypeKey::make(r.round), invalid, id, false},
      {"any concept", TypeKey::make(TypeAnyConcept::Instance()), r.lone, id, true},
      {"the invalid key of any_concept", TypeKey::make(TypeAnyConcept::Instance()), invalid, UUId(), true},
      {"the invalid concept with a real id for any_concept", TypeKey::make(TypeAnyConcept::Instance()),
       invalid, id, false},
  };
}
} // namespace

// Runs each row of keyCases through admits, two binary codecs and JSON, and expects the same
// verdict from all of them. A new rule for admitting keys has to hold in each of these paths, or
// one of them will disagree with the table here.
TEST(ValueKey, EveryReaderAdmitsTheKeysOfOneRule) {
  Registry r;
  auto roundShapes = r.defs->createClub(Shop, "RoundShapes", "");
  r.defs->createMembership(roundShapes, r.shape);
  const std::shared_ptr<const Definitions> defs = r.defs;
  for (const auto &c : keyCases(r, roundShapes)) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueKey::admits(*c.keyType, c.concept_, c.id), c.admitted);
    // The bytes and the JSON of the key as written, whatever its type admits.
    const auto key = ValueKey::make(c.keyType, c.concept_, c.id);
    // Both codecs are converted to one base pointer type, because a braced list in a range loop
    // needs a single element type.
    for (const auto &codec : {std::shared_ptr<StreamCodecInstancing>(StreamBinaryCodec::Instance()),
                              std::shared_ptr<StreamCodecInstancing>(StreamTokenBinaryCodec::Instance())}) {
      const Blob bytes = ValueEncoder::encode(key, codec);
      // Decoding is wrapped in a lambda so that it runs where its outcome is checked: in
      // expectError for a refused key, in a plain comparison for an admitted one.
      const auto checked = [&] { return ValueDecoder::decode(bytes, codec, c.keyType, defs, false); };
      if (c.admitted) {
        EXPECT_TRUE(checked()->equal(key));
      } else {
        expectError([&] { checked(); }, "KeyErrors", 4, "", "Tavik.ValueReader");
      }
      // What a store's own file holds reads as it was stored.
      EXPECT_TRUE(
          ValueDecoder::decode(bytes, codec, c.keyType, defs, false, ValueReader::KeyReading::AsStored)
              ->equal(key));
    }
    const std::string json = JsonValueEncoder::json_encode(key);
    const auto fromJson = [&] { return JsonValueDecoder::json_decode(json, c.keyType, defs); };
    if (c.admitted) {
      EXPECT_TRUE(fromJson()->equal(key));
    } else {
      // JSON has its own error domain and tells clubs apart. Square through key<Round> expects 21,
      // whereas Lone through key<Shape> expects 20; key<any_concept> is no club and so also
      // expects 20.
      expectError([&] { fromJson(); }, "JsonValueDecoderErrors", c.keyType->isClub() ? 21 : 20);
    }
  }
}

TEST(ValueKey, ADocumentStoreReadsTheKeysItHoldsAsTheyWereStored) {
  // A document holding a key that its type does not admit, as an earlier
  // build stored it: the store reads it back unchanged, a reader of outside
  // bytes refuses the same bytes.
  Registry r;
  // The attachment has to be created before extendDefinitions hands the registry to the database,
  // as the lookup by runtime id below depends on it being there.
  auto holder = r.defs->createAttachment(Shop, "holder", r.lone, TypeKey::make(r.circle), "");
  auto db = DatabaseSQLite::createInMemory();
  db->extendDefinitions(r.defs);
  auto stored = db->definitions();
  auto attachment = stored->checkAttachment(holder->runtimeId);
  auto keyType = TypeKey::cast(attachment->documentType);
  // The key names Shape but is typed key<Circle>, the "its parent" row that keyCases refuses.
  // Types come from the database's own definitions, looked up by runtime id, and not from r.
  auto parentKey = ValueKey::make(keyType, stored->checkConcept(r.shape->runtimeId), UUId::parse(S1));
  auto at = ValueKey::make(attachment->typeKey, stored->checkConcept(r.lone->runtimeId), UUId::parse(Q1));
  db->beginTransaction(DatabaseTransactionMode::Immediate);
  db->set(attachment, at, parentKey);
  db->commit();
  auto got = db->get(attachment, at);
  // An assertion that ends the test is needed here, because the next line unwraps the result.
  ASSERT_FALSE(got->isNil());
  EXPECT_TRUE(got->unwrap()->equal(parentKey));
  // The last argument of decode is left out below, so the key is checked against its type. With
  // KeyReading::AsStored the same bytes would be accepted, as the test above shows.
  const Blob bytes = ValueEncoder::encode(parentKey, StreamBinaryCodec::Instance());
  expectError([&] { ValueDecoder::decode(bytes, StreamBinaryCodec::Instance(), keyType, stored, false); },
              "KeyErrors", 4);
}

TEST(KeyHelper, CollectKeys) {
  Registry r;
  auto store = std::make_shared<MemoryStore>(r.defs);
  const auto shapeKeyType = TypeKey::make(r.shape);
  // With nothing stored the result is still a typed set, not null, and its element type is the key
  // type that was asked for.
  auto empty = KeyHelper::collectKeys(shapeKeyType, store);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(empty->type()->representation(), "set<key<Shop::Shape>>");

  store->put(r.circleInfo, r.key(r.circle, C1), r.infoDocument("Cy"));
  store->put(r.shapeName, r.key(r.shape, S1), ValueString::make("Sally"));
  store->put(r.shapeColor, r.key(r.shape, S1), ValueString::make("red"));
  store->put(r.roundTag, ValueKey::make(TypeKey::make(r.circle), UUId::parse(Q1))->toClubKey(r.round),
             ValueString::make("t"));

  // A concept key: the concept and its descendants, each key naming the
  // concept it was stored under; S1 twice is kept once.
  auto shapes = KeyHelper::convert(KeyHelper::collectKeys(shapeKeyType, store));
  // C1 comes from circleInfo and S1 from the two shape attachments. Q1 is missing because its
  // document lies under the club's attachment, which is not keyed by Shape or a concept below it.
  ASSERT_EQ(shapes.size(), 2u);
  for (const auto &key : shapes) {
    // Both keys are typed by the concept asked for, so the concept each was stored under has to be
    // read from typeConcept, not from the key type.
    EXPECT_EQ(key->typeKey->elementType, r.shape);
    EXPECT_EQ(key->typeConcept, key->instanceId == UUId::parse(C1) ? r.circle : r.shape);
  }
  // A club key: the keys of the attachments of member concepts, as club keys;
  // the club's own attachment is not a concept's.
  auto rounds = KeyHelper::convert(KeyHelper::collectKeys(TypeKey::make(r.round), store));
  ASSERT_EQ(rounds.size(), 1u);
  EXPECT_EQ(rounds[0]->instanceId, UUId::parse(C1));
  EXPECT_TRUE(rounds[0]->typeKey->isClub());
  // any_concept: every concept-keyed attachment.
  auto all = KeyHelper::convert(KeyHelper::collectKeys(TypeAnyConcept::InstanceTypeKey(), store));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0]->typeKey->isAnyConcept());
  // Collecting goes down from a concept and not up: the documents of S1, stored under the parent
  // Shape, do not count for Square.
  EXPECT_TRUE(KeyHelper::collectKeys(TypeKey::make(r.square), store)->empty());
}

TEST(KeyHelper, Attachments) {
  Registry r;
  auto circle = KeyHelper::attachments(r.circle, r.defs);
  // Two attachments of Shape and two of Circle make four. Neither roundTag nor anyNote is listed,
  // although Circle belongs to Round and is a concept.
  ASSERT_EQ(circle.size(), 4u);
  // The parent's first; within one concept reverse registry order.
  auto shapeFirst = r.rank(r.shapeName) > r.rank(r.shapeColor) ? r.shapeName : r.shapeColor;
  // The expected first attachment is worked out from the rank, so the test holds whichever of the
  // two the registry puts first.
  auto circleFirst = r.rank(r.circleInfo) > r.rank(r.circleBadge) ? r.circleInfo : r.circleBadge;
  EXPECT_EQ(circle[0], shapeFirst);
  EXPECT_EQ(circle[2], circleFirst);
  EXPECT_EQ(circle[3]->keyType, r.circle);
  EXPECT_TRUE(KeyHelper::attachments(r.lone, r.defs).empty());
  auto round = KeyHelper::attachments(r.round, r.defs);
  ASSERT_EQ(round.size(), 1u);
  EXPECT_EQ(round[0], r.roundTag);

  auto store = std::make_shared<MemoryStore>(r.defs);
  auto key = r.key(r.circle, C1);
  // For an empty store the missing list equals the full list, order included.
  EXPECT_EQ(KeyHelper::missingAttachments(key, store), circle);
  store->put(r.circleInfo, key, r.infoDocument("Cy"));
  // The document is stored under the Shape key with the same id C1, and it counts for the circle
  // key: inherited attachments are looked up under the parent concept's key. Two of four are then
  // present, which leaves two.
  store->put(r.shapeName, r.key(r.shape, C1), ValueString::make("c"));
  auto missing = KeyHelper::missingAttachments(key, store);
  ASSERT_EQ(missing.size(), 2u);
  // No field of the badge is set. A stored document is enough for the attachment to stop being
  // missing, whatever it contains.
  store->put(r.circleBadge, key, ValueStructure::make(r.badge));
  store->put(r.shapeColor, r.key(r.shape, C1), ValueString::make("c"));
  EXPECT_TRUE(KeyHelper::missingAttachments(key, store).empty());
}

TEST(KeyNamer, Names) {
  Registry r;
  auto store = std::make_shared<MemoryStore>(r.defs);
  auto namer = KeyNamer::make(r.defs);
  auto circleKey = r.key(r.circle, C1);
  EXPECT_EQ(namer->name(circleKey, store), std::nullopt);
  store->put(r.circleInfo, circleKey, r.infoDocument("Cy"));
  // The name is taken from the field "name" inside the Info document, not from the attachment,
  // which is called "info".
  EXPECT_EQ(namer->name(circleKey, store), "Cy");
  // A square is named by no attachment: its "name" holds an int32.
  auto squareKey = r.key(r.square, Q1);
  store->put(r.squareName, squareKey, ValueInt32::make(3));
  EXPECT_EQ(namer->name(squareKey, store), std::nullopt);
  // smartName falls back to the parent concept's key of the same instance.
  store->put(r.shapeName, r.key(r.shape, Q1), ValueString::make("Sq"));
  EXPECT_EQ(namer->smartName(squareKey, store), "Sq");
  EXPECT_EQ(namer->smartName(circleKey, store), "Cy");
  // Lone has no parent to fall back to, and the id C1, though in use by a circle, belongs to
  // another concept here.
  EXPECT_EQ(namer->smartName(r.key(r.lone, C1), store), std::nullopt);
}

TEST(KeyNamer, FirstNamingAttachmentWins) {
  Registry r;
  // The attachment is added before KeyNamer::make receives the definitions. Its document type is
  // Info too, so both attachments can supply a name for one key.
  auto other = r.defs->createAttachment(Shop, "label", r.circle, r.info, "");
  auto store = std::make_shared<MemoryStore>(r.defs);
  auto key = r.key(r.circle, C1);
  store->put(r.circleInfo, key, r.infoDocument("from info"));
  store->put(other, key, r.infoDocument("from label"));
  // The lower rank wins, so naming follows registry order, while KeyHelper::attachments lists one
  // concept's attachments in the reverse order.
  EXPECT_EQ(KeyNamer::make(r.defs)->name(key, store),
            r.rank(other) < r.rank(r.circleInfo) ? "from label" : "from info");
}

} // namespace test_keys
