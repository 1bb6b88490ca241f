#include "Tavik_KQMConvertErrors.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeName.h"
#include "type_test_support.h"

#include <gtest/gtest.h>

namespace test_kqm_literal {

using namespace Tavik;

namespace {

using D = KQMLiteralDomain;

std::shared_ptr<KQMLiteral> lit(D domain, const std::string &text) {
  return KQMLiteralValue::make(domain, text);
}
std::shared_ptr<KQMLiteral> list(std::vector<std::shared_ptr<KQMLiteral>> members) {
  return KQMLiteralList::make(std::move(members));
}

} // namespace

TEST(KQMErrors, MessagesAndCodes) {
  struct Case {
    Error error;
    int64_t code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {KQMErrors::unhandledType("C", "readType", "KQMType"), 0, "Unhandled type KQMType [readType]."},
      {KQMErrors::unknownValue("C", "op", "KQMLiteralDomain"), 1,
       "Unknown value for type KQMLiteralDomain [op]."},
      {KQMErrors::notAReference("C", "readOneTypeReference"), 2,
       "the type is not a TypeReference [readOneTypeReference]."},
      {KQMErrors::unknownPrimitiveIdentifier("C", "KQMTypeReference.byName", "UUID"), 3,
       "Unknown primitive type UUID [KQMTypeReference.byName]."},
      {KQMErrors::missingRuntimeId("Tavik.KQMHelper", "encode", "concept", "Model::User"), 10,
       "missing runtimeId for concept Model::User [encode]."},
      {KQMErrors::unhandledLiteral("C", "convertLiteral", "{1}"), 20,
       "Unhandled literal for {1} [convertLiteral]."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.domain, "KQMErrors");
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
  }
  EXPECT_EQ(KQMErrors::missingRuntimeId("Tavik.KQMHelper", "encode", "concept", "Model::User").component,
            "Tavik.KQMHelper");
}

TEST(KQMConvertErrors, MessagesAndCodes) {
  const NameSpace model(UUId::parse("00000000-0000-0000-0000-0000000000b1"), "Model");
  struct Case {
    Error error;
    int64_t code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {KQMConvertErrors::unsupportedType("C", "convertType", "vec<string, 2>"), 0,
       "unsupported type vec<string, 2> [convertType]."},
      {KQMConvertErrors::unsupportedAttachmentKeyType("C", "convertTypeReference", "Model::Color"), 1,
       "unsupported attachment key type Model::Color [convertTypeReference]."},
      // The expected domain is named first although it is the second argument.
      {KQMConvertErrors::unexpectedLiteralDomain("C", "op", D::String, D::Integer), 10,
       "expected literal domain Integer, got String [op]."},
      {KQMConvertErrors::unexpectedLiteralDomain("C", "op", static_cast<D>(9), D::Float), 10,
       "expected literal domain Float, got ??? [op]."},
      {KQMConvertErrors::notALiteralValue("C", "op", "{1}"), 11,
       "the literal {1} is not a literal value [op]."},
      {KQMConvertErrors::notALiteralList("C", "op", "1"), 12, "the literal 1 is not a literal list [op]."},
      {KQMConvertErrors::unresolvedTypeName("C", "convertTypeName", TypeName(model, "Nope")), 12,
       "the typeName Model::Nope is not resolved [convertTypeName]."},
      {KQMConvertErrors::unexpectedLiteralListLength("C", "convertDefaultValueVec", "{1, 2}", 2, 3), 13,
       "expected a literal list of length 3, got 2 {1, 2} [convertDefaultValueVec]."},
      {KQMConvertErrors::malformedLiteral("C", "convertDefaultValueBool", "True", D::Boolean), 14,
       "malformed literal True of domain Boolean [convertDefaultValueBool]."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.domain, "KQMConverterErrors");
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
  }
}

TEST(KQMLiteral, Representation) {
  struct Case {
    std::shared_ptr<KQMLiteral> literal;
    std::string text;
  };
  const std::vector<Case> cases = {
      {lit(D::None, ""), ""},
      {lit(D::Boolean, "true"), "true"},
      {lit(D::Boolean, "false"), "false"},
      {lit(D::Integer, "-12"), "-12"},
      {lit(D::Float, "1.5"), "1.5"},
      {lit(D::Double, "2.25"), "2.25"},
      {lit(D::String, "abc"), "\"abc\""},
      {lit(D::String, ""), "\"\""},
      {lit(D::String, "a\"b\\n"), "\"a\"b\\n\""}, // stored as written, nothing escaped
      {lit(D::UUId, "0f8fad5b-d9cb-469f-a165-70867728950e"), "{0f8fad5b-d9cb-469f-a165-70867728950e}"},
      {lit(D::EnumerationCase, "Red"), ".Red"},
      {lit(static_cast<D>(42), "raw"), "raw"},
      {list({}), "{}"},
      {list({lit(D::Integer, "5")}), "{5}"},
      {list({lit(D::None, ""), lit(D::Integer, "1")}), "{, 1}"},
      {list({list({lit(D::Integer, "1"), lit(D::Integer, "2")}),
             list({lit(D::Integer, "3"), lit(D::Integer, "4")})}),
       "{{1, 2}, {3, 4}}"},
      {list({list({list({lit(D::Integer, "1")})})}), "{{{1}}}"},
      {list({lit(D::String, "x"), lit(D::EnumerationCase, "Blue")}), "{\"x\", .Blue}"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.literal->representation(), c.text);
  }
}

TEST(KQMLiteral, ListRefusesNullMember) {
  TypeTest::expectError([] { list({lit(D::Integer, "1"), nullptr}); }, "ContainerErrors", 0);
}

TEST(KQMLiteral, FieldsAreKeptAsGiven) {
  const auto value = KQMLiteralValue::make(D::String, " a ");
  EXPECT_EQ(value->domain, D::String);
  EXPECT_EQ(value->value, " a ");
  const auto l = KQMLiteralList::make({value, value});
  ASSERT_EQ(l->members.size(), 2u);
  EXPECT_EQ(l->members[0], l->members[1]);
}

} // namespace test_kqm_literal
