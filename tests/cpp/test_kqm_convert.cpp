/*
 * Converts small hand-built KQMDefinitions models and checks either the registry that comes back
 * or the error that is raised. Most checks follow one path: a type and a literal become the only
 * field of a structure Geo::S, the model is converted, and a helper hands back the structure, its
 * stored default, that default's text or the error. Runtime ids and digests serve as probes, since
 * equal ids tell that two inputs gave the same definition. Tests about links between elements
 * build their own models, because there the order of listing and the absent names matter. Each
 * test starts from fresh models, so the tests can run in any order.
 */
#include "Tavik_Attachment.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsInspector.h"
#include "Tavik_KQMDefinitionsToDefinitions.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_Value.h"
#include "Tavik_ValueXArray.h"
#include "kqm_test_support.h"
#include "type_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace test_kqm_convert {

using namespace Tavik;
using namespace KQMTest;
using D = KQMTypeReferenceDomain;
using L = KQMLiteralDomain;

namespace {

// A model holding one structure Geo::S of one field f.
std::shared_ptr<KQMDefinitions> oneField(KQMTypePtr type, std::shared_ptr<KQMLiteral> literal) {
  auto model = KQMDefinitions::make();
  // The structure and field names are fixed, so the results of two calls can differ only through
  // the type and the literal. That is what makes their runtime ids comparable.
  addStructure(*model, Geo(), "S", {field("f", std::move(type), std::move(literal))});
  return model;
}

// For conversions expected to succeed: an error is not caught here and fails the calling test. The
// returned pointer keeps the structure alive after the registry held in the local variable is
// released.
std::shared_ptr<TypeStructure> converted(KQMTypePtr type, std::shared_ptr<KQMLiteral> literal) {
  auto definitions = KQMDefinitionsToDefinitions::convert(oneField(std::move(type), std::move(literal)));
  return definitions->structures().at(0);
}

// Null means that the field stores no default, so a caller that dereferences the result must first
// know that one is stored.
std::shared_ptr<const Value> defaultOf(KQMTypePtr type, std::shared_ptr<KQMLiteral> literal) {
  return converted(std::move(type), std::move(literal))->fields().at(0)->defaultValue();
}

std::string text(KQMTypePtr type, std::shared_ptr<KQMLiteral> literal) {
  auto value = defaultOf(std::move(type), std::move(literal));
  // The placeholder lets a table expect an absent default by text, and keeps a null pointer from
  // being dereferenced.
  return value ? value->representation() : "(none)";
}

// The model is built before the lambda, so the error handed back can only come from the conversion
// and not from building the input.
Error conversionError(KQMTypePtr type, std::shared_ptr<KQMLiteral> literal) {
  auto model = oneField(std::move(type), std::move(literal));
  return TypeTest::thrown([&] { KQMDefinitionsToDefinitions::convert(model); });
}

// Domain and code are compared on every call, the message only when one is given. An empty message
// in a table row therefore means that the text is left open.
void expectConversionError(KQMTypePtr type, std::shared_ptr<KQMLiteral> literal, const std::string &domain,
                           int64_t code, const std::string &message = "") {
  // Both texts have to be taken before the arguments are moved on the line that converts: a
  // moved-from shared_ptr is null, and the failure messages below still need to name the row.
  const std::string typeText = type->representation();
  const std::string literalText = literal->representation();
  const Error error = conversionError(std::move(type), std::move(literal));
  EXPECT_EQ(error.domain, domain) << typeText << " = " << literalText << ": " << error.message;
  EXPECT_EQ(error.code, code) << typeText << " = " << literalText << ": " << error.message;
  if (!message.empty()) {
    EXPECT_EQ(error.message, message);
  }
}

using R = KQMTypeReference;

} // namespace

TEST(KQMDefinitionsToDefinitions, EmptyModelAndPoolsGiveOnlyPrimitives) {
  auto model = KQMDefinitions::make();
  // A pool in the model must leave no trace in the registry, and the digest check below shows that
  // it does not.
  model->functionPools.push_back(KQMFunctionPool::make(UUId::create(), "P", {}, ""));
  auto definitions = KQMDefinitionsToDefinitions::convert(model);
  EXPECT_TRUE(definitions->types().empty());
  // The digest is compared with that of a newly made registry, which catches additions that an
  // empty types() would not show.
  EXPECT_EQ(definitions->hexDigest(), Definitions::make()->hexDigest());
  // A null model has to end in a regular error rather than a null dereference.
  TypeTest::expectError([] { KQMDefinitionsToDefinitions::convert(nullptr); }, "ContainerErrors", 0);
}

// The stored default counts in a structure's runtime id, so the id tells whether one was stored:
// the literal 0 on an Int32 gives the id of a field with no literal, while 1 gives another.
TEST(KQMDefinitionsToDefinitions, DefaultsEqualToTheTypeDefaultAreNotStored) {
  // Baseline for the two checks that follow: the same field with no literal at all.
  const UUId plain = converted(R::Int32(), none())->runtimeId;
  EXPECT_EQ(converted(R::Int32(), integer("0"))->runtimeId, plain);
  EXPECT_NE(converted(R::Int32(), integer("1"))->runtimeId, plain);
  EXPECT_EQ(converted(R::Bool(), lit(L::Boolean, "false"))->runtimeId,
            converted(R::Bool(), none())->runtimeId);
  EXPECT_NE(converted(R::Bool(), lit(L::Boolean, "true"))->runtimeId,
            converted(R::Bool(), none())->runtimeId);
  // An empty xarray is the type's default too.
  auto xarray = KQMTypeXArray::make(R::Int32());
  // Both calls share one type object, so the literal is the only difference between the two
  // structures.
  EXPECT_EQ(converted(xarray, list({}))->runtimeId, converted(xarray, none())->runtimeId);
}

// Each row converts one literal and compares the representation of the stored value, so the
// expected text is the value's own form and not the literal's spelling: " +7" becomes 7 and " 1e3"
// becomes 1000.0.
TEST(KQMDefinitionsToDefinitions, ScalarDefaults) {
  struct Case {
    KQMTypePtr type;
    std::shared_ptr<KQMLiteral> literal;
    std::string text;
  };
  // Several integer rows sit on the edge of their type: 255 is the largest UInt8, -128 the
  // smallest Int8, and 18446744073709551615 is 2^64 - 1, which a parse through a signed 64-bit
  // integer could not hold. The string literal is the four characters a, backslash, quote and b,
  // and the expected text wraps the same four in single quotes.
  const std::vector<Case> cases = {
      {R::Bool(), lit(L::Boolean, "true"), "true"},
      {R::UInt8(), integer("255"), "255"},
      {R::UInt64(), integer("18446744073709551615"), "18446744073709551615"},
      {R::Int8(), integer("-128"), "-128"},
      {R::Int64(), integer(" +7"), "7"}, // leading blanks and a plus sign stay allowed
      {R::Float(), lit(L::Float, "1.5"), "1.5"},
      {R::Double(), lit(L::Double, "0.25"), "0.25"},
      {R::Double(), lit(L::Double, " 1e3"), "1000.0"},     // leading blanks stay allowed
      {R::String(), lit(L::String, "a\\\"b"), "'a\\\"b'"}, // kept as stored, nothing unescaped
      {R::UUID(), lit(L::UUId, "0f8fad5b-d9cb-469f-a165-70867728950e"),
       "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {R::Void(), integer("anything"), "(none)"}, // void's value is the type default
      {KQMTypeOptional::make(R::Int32()), integer("5"), "Optional(5)"},
      {KQMTypeOptional::make(R::Int32()), none(), "(none)"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(text(c.type, c.literal), c.text)
        << c.type->representation() << " = " << c.literal->representation();
  }
}

// Failures come from two layers. The converter raises its own errors for a literal of the wrong
// domain (10), a list where a single value is needed (11) and a bad boolean (14). Text that does
// not parse as a number carries the parser's domain instead: 0 for unsigned, 1 for signed, 2 for
// real, and 10 when the number is well formed but out of range.
TEST(KQMDefinitionsToDefinitions, MalformedScalarLiterals) {
  struct Case {
    KQMTypePtr type;
    std::shared_ptr<KQMLiteral> literal;
    std::string domain;
    int64_t code;
    std::string message;
  };
  const std::string number = "NumberParserErrors";
  const std::string convert = "KQMConverterErrors";
  // The range rows go just past the limit: 256 for a UInt8, 128 for an Int8, and 1e39 for a Float,
  // whose largest value is about 3.4e38. A UInt8 of -1 is different: the sign itself is refused,
  // so the code is 0 and not 10. The "2.5\0" row passes the length 4 so that the zero byte stays
  // in the string; a parse that stopped at a C string's end would accept it.
  const std::vector<Case> cases = {
      // Only "true" and "false" are booleans.
      {R::Bool(), lit(L::Boolean, "True"), convert, 14,
       "malformed literal True of domain Boolean [convertDefaultValueBool]."},
      {R::Bool(), lit(L::Boolean, "1"), convert, 14, ""},
      {R::Bool(), integer("1"), convert, 10,
       "expected literal domain Boolean, got Integer [convertDefaultValueBool]."},
      // Integers are read whole.
      {R::Int32(), integer("1.5"), number, 1, ""},
      {R::Int32(), integer("12abc"), number, 1, ""},
      {R::Int32(), integer(""), number, 1, ""},
      {R::Int32(), integer("+"), number, 1, ""},
      {R::UInt8(), integer("12abc"), number, 0, ""},
      {R::UInt8(), integer("7 "), number, 0, ""},
      {R::UInt8(), integer("256"), number, 10, ""},
      {R::UInt8(), integer("-1"), number, 0, ""},
      {R::Int8(), integer("128"), number, 10, ""},
      {R::Float(), integer("1"), convert, 10,
       "expected literal domain Float, got Integer [convertDefaultValueFloat]."},
      {R::Float(), lit(L::Float, "1e39"), number, 10, ""},
      {R::Double(), lit(L::Double, "x"), number, 2, ""},
      // Reals are read whole too.
      {R::Float(), lit(L::Float, "1.5abc"), number, 2, "1.5abc is not in a real [convertDefaultValueFloat]."},
      {R::Double(), lit(L::Double, "0.25x"), number, 2,
       "0.25x is not in a real [convertDefaultValueDouble]."},
      {R::Double(), lit(L::Double, "2.5 "), number, 2, ""},
      {R::Double(), lit(L::Double, std::string("2.5\0", 4)), number, 2, ""},
      {R::Double(), lit(L::Double, ""), number, 2, ""},
      {R::UUID(), lit(L::UUId, "nope"), "UUIdErrors", 1, ""},
      {R::String(), integer("1"), convert, 10, ""},
      {R::Blob(), integer("1"), convert, 10,
       "expected literal domain None, got Integer [convertDefaultValueBlob]."},
      {R::BlobId(), lit(L::String, "x"), convert, 10, ""},
      {R::CommitId(), lit(L::String, "x"), convert, 10, ""},
      {R::Any(), integer("1"), convert, 10,
       "expected literal domain None, got Integer [convertDefaultValueAny]."},
      {KQMTypeVariant::make({R::Int32()}), integer("1"), convert, 10, ""},
      {R::Blob(), list({}), convert, 11, "the literal {} is not a literal value [convertDefaultValueBlob]."},
      {R::Int32(), list({integer("1")}), convert, 11,
       "the literal {1} is not a literal value [convertDefaultValueInt32]."},
  };
  for (const auto &c : cases) {
    expectConversionError(c.type, c.literal, c.domain, c.code, c.message);
  }
}

TEST(KQMDefinitionsToDefinitions, ContainerDefaults) {
  // The length of a vec is part of its type, so a literal list must match it exactly. Two items
  // for three are refused rather than filled up.
  auto vec = KQMTypeVec::make(R::Float(), 3);
  expectConversionError(vec, list({lit(L::Float, "1"), lit(L::Float, "2")}), "KQMConverterErrors", 13,
                        "expected a literal list of length 3, got 2 {1, 2} [convertDefaultValueVec].");
  expectConversionError(vec, lit(L::Float, "1"), "KQMConverterErrors", 12,
                        "the literal 1 is not a literal list [convertDefaultValueVec].");
  auto mat = KQMTypeMat::make(R::Int32(), 2, 2);
  // The outer list has the right length, 2, and so does its first inner list. The error is about
  // the second inner list alone, which is why the message shows {3} and not the whole literal.
  expectConversionError(mat, list({list({integer("1"), integer("2")}), list({integer("3")})}),
                        "KQMConverterErrors", 13,
                        "expected a literal list of length 2, got 1 {3} [convertDefaultValueMat].");
  // The same matrix with both inner lists complete converts, which shows that the refusal above
  // was about the length and not the type.
  auto m = defaultOf(mat, list({list({integer("1"), integer("2")}), list({integer("3"), integer("4")})}));
  ASSERT_NE(m, nullptr);

  // Repeated set items collapse; a repeated map key keeps the later value.
  auto set = defaultOf(KQMTypeSet::make(R::Int32()), list({integer("2"), integer("1"), integer("2")}));
  auto once = defaultOf(KQMTypeSet::make(R::Int32()), list({integer("1"), integer("2")}));
  // The literal {2, 1, 2} has to equal {1, 2}: neither the repeat nor the order of the items may
  // show in the value.
  EXPECT_TRUE(set->equal(once));
  // A map literal is a list of two-item lists, key first and value second.
  auto mapType = KQMTypeMap::make(R::String(), R::Int32());
  auto map = defaultOf(
      mapType, list({list({lit(L::String, "a"), integer("1")}), list({lit(L::String, "a"), integer("2")})}));
  // Of the two entries for "a", only the one with 2 may be left, so the value equals that of a
  // literal holding this entry alone.
  EXPECT_TRUE(map->equal(defaultOf(mapType, list({list({lit(L::String, "a"), integer("2")})}))));
  // Every entry has to be exactly a pair. A third item is an error and is not dropped, and the
  // message shows the entry, not the map literal.
  expectConversionError(mapType, list({list({lit(L::String, "a"), integer("1"), integer("2")})}),
                        "KQMConverterErrors", 13,
                        "expected a literal list of length 2, got 3 {\"a\", 1, 2} [convertDefaultValueMap].");

  // None items have no value: the setters refuse them, and so does a tuple.
  expectConversionError(KQMTypeVector::make(R::Int32()), list({integer("1"), none()}), "ContainerErrors", 0);
  expectConversionError(KQMTypeTuple::make({R::Int32(), R::String()}), list({integer("1"), none()}),
                        "ContainerErrors", 0);
  expectConversionError(KQMTypeXArray::make(R::Int32()), list({none()}), "ContainerErrors", 0);
  // An empty list is no shorthand for a tuple's default: one type needs one item, so zero items
  // fail on the length.
  expectConversionError(KQMTypeTuple::make({R::Int32()}), list({}), "KQMConverterErrors", 13);
  // An optional's None is its empty box, also as an item.
  auto optionals =
      defaultOf(KQMTypeVector::make(KQMTypeOptional::make(R::Int32())), list({none(), integer("5")}));
  ASSERT_NE(optionals, nullptr);
  // The None item keeps its place: two literals give two items, with nil first.
  EXPECT_EQ(optionals->representation(), "[nil, Optional(5)]");
  // The same holds in a tuple, where the optional's None fills the first place and the length
  // still matches.
  EXPECT_NE(defaultOf(KQMTypeTuple::make({KQMTypeOptional::make(R::Int32()), R::Int32()}),
                      list({none(), integer("1")})),
            nullptr);
  // On the field itself, an optional's None leaves nothing stored, unlike the None items above,
  // which become a nil inside a stored container.
  EXPECT_EQ(defaultOf(KQMTypeOptional::make(R::Int32()), none()), nullptr);
  // A matrix is not made before every column has been checked (the largest
  // one a model may hold would take 128 MiB).
  expectConversionError(KQMTypeMat::make(R::Double(), 1, uint64_t(1) << 24),
                        list({list({lit(L::Double, "1")})}), "KQMConverterErrors", 13);
  auto tuple =
      defaultOf(KQMTypeTuple::make({R::Int32(), R::String()}), list({integer("1"), lit(L::String, "x")}));
  ASSERT_NE(tuple, nullptr);
  // The type code is checked as well, so a stored value of another kind would not pass.
  EXPECT_EQ(tuple->typeCode(), TypeCode::Tuple);
}

TEST(KQMDefinitionsToDefinitions, EnumerationStructureAndKeyDefaults) {
  // This model also serves as a store for the two failing models below, which take over its
  // enumerations and its first structure.
  auto model = KQMDefinitions::make();
  model->enumerations.push_back(KQMEnumeration::make(
      TypeName(Geo(), "Color"), {KQMEnumerationCase::make("Red", ""), KQMEnumerationCase::make("Blue", "")},
      "", {}));
  auto color = ref(Geo(), "Color", D::Enumeration);
  // Inner has to be added first, because it is fetched again below as structures[0].
  addStructure(*model, Geo(), "Inner", {field("c", color), field("n", R::Int32())});
  addStructure(
      *model, Geo(), "Outer",
      {field("inner", structure(Geo(), "Inner"), list({lit(L::EnumerationCase, "Blue"), integer("3")})),
       field("c", color, lit(L::EnumerationCase, "Red"))});
  auto definitions = KQMDefinitionsToDefinitions::convert(model);
  auto outer = DefinitionsInspector::make(definitions)->checkStructure(TypeName(Geo(), "Outer"));
  // A structure's literal is a list with one item per field, in field order: here Blue goes to c
  // and 3 to n. Blue is not the first case and 3 is not zero, so the default differs from the
  // type's own and must be stored.
  ASSERT_NE(outer->fields()[0]->defaultValue(), nullptr);
  EXPECT_EQ(outer->fields()[1]->defaultValue(), nullptr); // the first case is the default

  // Color has only Red and Blue, so a default of Green names no case and has to be refused.
  auto bad = KQMDefinitions::make();
  bad->enumerations = model->enumerations;
  addStructure(*bad, Geo(), "S", {field("c", color, lit(L::EnumerationCase, "Green"))});
  const Error error = TypeTest::thrown([&] { KQMDefinitionsToDefinitions::convert(bad); });
  EXPECT_EQ(error.code, 33);
  // The function tag shows that the failure was reported while converting the enumeration default,
  // not at some later step.
  EXPECT_NE(error.message.find("[convertDefaultValueEnumeration]."), std::string::npos);

  // Inner has two fields but the literal gives one item, {3}. The conversion does not try to match
  // that item to the Int32 field; it refuses the list by its length.
  auto shortStruct = KQMDefinitions::make();
  shortStruct->enumerations = model->enumerations;
  shortStruct->structures.push_back(model->structures[0]);
  addStructure(*shortStruct, Geo(), "Outer",
               {field("inner", structure(Geo(), "Inner"), list({integer("3")}))});
  const Error length = TypeTest::thrown([&] { KQMDefinitionsToDefinitions::convert(shortStruct); });
  EXPECT_EQ(length.code, 13);
  EXPECT_EQ(length.message, "expected a literal list of length 2, got 1 {3} [convertDefaultValueStructure].");

  // A key type has no conversion from a literal, so a key field with one ends in the converter's
  // panic for unhandled types. A key field without a literal is not what is tested here.
  auto keyModel = KQMDefinitions::make();
  addConcept(*keyModel, Geo(), "User");
  addStructure(*keyModel, Geo(), "S", {field("k", KQMTypeKey::make(concept_(Geo(), "User")), integer("1"))});
  const Error panic = TypeTest::thrown([&] { KQMDefinitionsToDefinitions::convert(keyModel); });
  EXPECT_EQ(panic.domain, "PanicErrors");
  EXPECT_EQ(panic.code, 0);
  EXPECT_EQ(panic.message, "Panic: unhandled type key<Geo::User> [convertDefaultValue].");
}

// The elements are listed in an order in which none could be registered one after the other, so
// the converter has to sort them itself. The test then checks the counts, the lookup by
// identifier, and that the input is left as it was.
TEST(KQMDefinitionsToDefinitions, RegistryContentAndOrder) {
  const NameSpace model = nameSpace("Model", 0xb1);
  auto definitions = KQMDefinitions::make();
  // Children listed before their parents, structures before what they use.
  addConcept(*definitions, model, "Admin", concept_(model, "User"));
  addConcept(*definitions, model, "User");
  definitions->clubs.push_back(
      KQMClub::make(TypeName(model, "People"), {concept_(model, "Admin")}, "club doc", {}));
  // Profile uses Address, which is only listed after it. Registering in listing order would meet
  // an unknown type name here.
  addStructure(*definitions, model, "Profile", {field("home", structure(model, "Address"))});
  addStructure(*definitions, model, "Address", {field("street", R::String())});
  auto profile = KQMAttachment::make(TypeName(model, "profile"), concept_(model, "User"),
                                     structure(model, "Profile"), "att doc", {});
  definitions->attachments.push_back(profile);
  // A key that accepts any concept and a document type built on Any have to convert too, though
  // neither names an element of the model.
  definitions->attachments.push_back(
      KQMAttachment::make(TypeName(model, "any"), R::AnyConcept(), KQMTypeVector::make(R::Any()), "", {}));
  auto registry = KQMDefinitionsToDefinitions::convert(definitions);
  // Counts suffice here: a wrong order would already have raised an error, and a skipped or
  // doubled element changes a size.
  EXPECT_EQ(registry->concepts().size(), 2u);
  EXPECT_EQ(registry->clubs().size(), 1u);
  EXPECT_EQ(registry->clubs()[0]->members().size(), 1u);
  EXPECT_EQ(registry->structures().size(), 2u);
  EXPECT_EQ(registry->attachments().size(), 2u);
  // The model's identifier finds the registry's attachment.
  auto attachment = DefinitionsInspector::make(registry)->checkAttachment(profile->identifier());
  EXPECT_EQ(attachment->documentation, "att doc");
  // The model is only read.
  EXPECT_FALSE(definitions->concepts[0]->runtimeId.isValid());
  // Same model, same registry.
  EXPECT_EQ(KQMDefinitionsToDefinitions::convert(definitions)->hexDigest(), registry->hexDigest());
}

// References that cannot be resolved, grouped by where they are noticed: in a field's type, in a
// club's members, in a concept's parent, in a cycle of structures, and in the global namespace.
TEST(KQMDefinitionsToDefinitions, ReferenceFailures) {
  expectConversionError(structure(Geo(), "Nope"), none(), "TypeErrors", 90,
                        "Unknown type name id Geo::Nope [registeredType].");
  // The cast makes a domain value that the converter has no case for. It has to raise its own
  // error rather than fall into one of the regular domains.
  expectConversionError(ref(Geo(), "X", static_cast<D>(9)), none(), "KQMConverterErrors", 1,
                        "unsupported attachment key type Geo::X [convertTypeReference].");
  // Runtime type checks pass through.
  expectConversionError(KQMTypeVec::make(R::String(), 2), none(), "TypeErrors", 50);

  // A club member must be a concept: a primitive fails the cast, a structure
  // is not yet registered when clubs are converted.
  for (const auto &[member, code] : std::vector<std::pair<KQMTypeReferencePtr, int64_t>>{
           {R::Int32(), 110}, {structure(Geo(), "S"), 90}, {concept_(Geo(), "Nobody"), 90}}) {
    // A new model in each round, so that the club under test is the only one and its member alone
    // decides the code.
    auto model = KQMDefinitions::make();
    // S is in the model, and still a club naming it fails with 90, the code for an unknown name,
    // not with the cast's 110.
    addStructure(*model, Geo(), "S", {});
    model->clubs.push_back(KQMClub::make(TypeName(Geo(), "C"), {member}, "", {}));
    const Error error = TypeTest::thrown([&] { KQMDefinitionsToDefinitions::convert(model); });
    EXPECT_EQ(error.domain, "TypeErrors");
    EXPECT_EQ(error.code, code) << error.message;
  }

  // A parent that the model does not define is caught while the concepts are ordered, so the
  // message can name both the parent and the concept that asked for it.
  auto orphan = KQMDefinitions::make();
  addConcept(*orphan, Geo(), "A", concept_(Geo(), "Missing"));
  const Error orphanError = TypeTest::thrown([&] { KQMDefinitionsToDefinitions::convert(orphan); });
  EXPECT_EQ(orphanError.message,
            "the parent Geo::Missing of concept Geo::A is not a concept of the model [convertConcepts].");

  // A needs B registered first and B needs A, and the optional does not loosen this. No order
  // works, so the conversion has to end with an unknown type rather than loop.
  auto cycle = KQMDefinitions::make();
  addStructure(*cycle, Geo(), "A", {field("b", KQMTypeOptional::make(structure(Geo(), "B")))});
  addStructure(*cycle, Geo(), "B", {field("a", KQMTypeOptional::make(structure(Geo(), "A")))});
  const Error error = TypeTest::thrown([&] { KQMDefinitionsToDefinitions::convert(cycle); });
  EXPECT_EQ(error.code, 90);

  auto global = KQMDefinitions::make();
  addConcept(*global, NameSpace::Global(), "G");
  // The conversion passes the type error for an element in the global namespace on to its caller.
  TypeTest::expectTypeError([&] { KQMDefinitionsToDefinitions::convert(global); }, 80);
}

// A model may come from outside: a vec or mat past what the type readers
// take is refused before a registry holds it, one at the limit converts.
TEST(KQMDefinitionsToDefinitions, VecAndMatPastTheReadersLimitAreRefused) {
  // The limit is 2^24 = 16777216, and it holds for each dimension as well as for the number of
  // elements in a matrix.
  const uint64_t limit = uint64_t(1) << 24;
  const std::string refused = " read from outside passes the limit of 16777216 [convertType].";
  struct Case {
    KQMTypePtr type;
    int64_t code; // 0: converts
    std::string message;
  };
  // 4096 x 4096 is exactly 2^24 and converts. 4097 x 4096 is 16781312: both dimensions are within
  // the limit but their product is not, hence 54 instead of 53. With UINT64_MAX the dimension is
  // what gets reported, not the product. The optional row shows that the check also reaches types
  // nested in others.
  const std::vector<Case> cases = {
      {KQMTypeVec::make(R::Double(), limit), 0, ""},
      {KQMTypeVec::make(R::Double(), limit + 1), 53, "the dimension 16777217" + refused},
      {KQMTypeVec::make(R::Double(), uint64_t(1) << 30), 53, "the dimension 1073741824" + refused},
      {KQMTypeMat::make(R::UInt8(), 4096, 4096), 0, ""},
      {KQMTypeMat::make(R::UInt8(), limit + 1, 1), 53, "the dimension 16777217" + refused},
      {KQMTypeMat::make(R::UInt8(), 1, UINT64_MAX), 53, "the dimension 18446744073709551615" + refused},
      {KQMTypeMat::make(R::UInt8(), 4097, 4096), 54,
       "the 4097 x 4096 elements read from outside pass the limit of 16777216 [convertType]."},
      {KQMTypeOptional::make(KQMTypeVec::make(R::Float(), limit + 1)), 53,
       "the dimension 16777217" + refused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type->representation());
    // A row that converts must also keep its type: comparing the representations shows that the
    // dimensions arrived unchanged.
    if (c.code == 0) {
      EXPECT_EQ(converted(c.type, none())->fields().at(0)->type()->representation(),
                c.type->representation());
      continue;
    }
    const Error error = conversionError(c.type, none());
    EXPECT_EQ(error.domain, "TypeErrors");
    EXPECT_EQ(error.code, c.code);
    // The component is the converter's, so the refusal comes from the conversion itself and not
    // from a later reader.
    EXPECT_EQ(error.component, KQMDefinitionsToDefinitions::Component);
    EXPECT_EQ(error.message, c.message);
  }
}

// Position ids of xarray items in a default are derived from where the item
// sits, so the structure's runtime id does not change from one conversion to
// the next.
TEST(KQMDefinitionsToDefinitions, XArrayDefaultsAreDeterministic) {
  auto type = KQMTypeXArray::make(KQMTypeXArray::make(R::Int32()));
  // The inner arrays differ in size, 2 and 1, so the checks below can tell them apart and see that
  // their order was kept.
  auto literal = list({list({integer("1"), integer("2")}), list({integer("3")})});
  auto first = converted(type, literal);
  auto second = converted(type, literal);
  EXPECT_EQ(first->runtimeId, second->runtimeId);
  // Without this check the equality above would prove little, since it would also hold if the
  // default did not count in the id.
  EXPECT_NE(first->runtimeId, converted(type, none())->runtimeId);

  // The field hands out a const value while the cast is given a mutable one. The constness is
  // dropped for reading only, as the value belongs to the converted structure.
  auto outer = std::const_pointer_cast<Value>(first->fields()[0]->defaultValue());
  auto xarray = ValueXArray::cast(outer);
  ASSERT_EQ(xarray->size(), 2u);
  const auto positions = xarray->positions();
  // Two items give three positions: one for each item and a last one that is the invalid id and
  // marks the end.
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_NE(positions[0], positions[1]);
  EXPECT_EQ(positions[2], UUId::Invalid());
  EXPECT_EQ(ValueXArray::cast(xarray->at(uint64_t(0)))->size(), 2u);
  EXPECT_EQ(ValueXArray::cast(xarray->at(uint64_t(1)))->size(), 1u);

  // The position seed includes the structure and the field: another field
  // name gives other positions.
  auto model = KQMDefinitions::make();
  // The type and the literal are the same objects as above, and only the field name changes from f
  // to g, so a difference in the positions can only come from the name.
  addStructure(*model, Geo(), "S", {field("g", type, literal)});
  auto other = KQMDefinitionsToDefinitions::convert(model)->structures().at(0);
  auto otherArray = ValueXArray::cast(std::const_pointer_cast<Value>(other->fields()[0]->defaultValue()));
  EXPECT_NE(otherArray->positions()[0], positions[0]);
}

} // namespace test_kqm_convert
