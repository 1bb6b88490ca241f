/*
 * Checks the exact text, codes and number formats that KQM literals and their errors produce. Most
 * tests are tables: a local list pairs an input with its expected result, and a loop compares
 * them, so a new case is usually one more row. Literals are built through the two helpers below,
 * which hand back the base pointer so that values and lists can nest, and are then read back
 * through representation(). The floating-point tests call static functions of KQMLiteralValue and
 * work on bit patterns or exact decimal strings, because ordinary equality can't tell such results
 * apart. The tests share no state and can run in any order.
 */
#include "Tavik_KQMConvertErrors.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_NameSpace.h"
#include "Tavik_NumericParser.h"
#include "Tavik_TypeName.h"
#include "type_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace test_kqm_literal {

using namespace Tavik;

namespace {

using D = KQMLiteralDomain;

// Returns the base pointer type so that a value and a nested list can sit in the same member
// vector.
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
  // In these rows the second argument ends up in the square brackets that close the message, while
  // the first does not appear in the text at all.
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
  // The first argument is kept in the error's component field, which the loop above does not look
  // at.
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
  // The domain decides the decoration: quotes for String, braces for UUId, a leading dot for
  // EnumerationCase, and the bare text for the others, including the unknown value 42. Lists join
  // their members' own representations with a comma and a space, so an empty None member still
  // takes its place and {None, 1} gives "{, 1}".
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
  // The lambda delays the construction so that the error is raised inside expectError. The null
  // comes after a valid member, so checking only the first one would not be enough.
  TypeTest::expectError([] { list({lit(D::Integer, "1"), nullptr}); }, "ContainerErrors", 0);
}

TEST(KQMLiteral, FieldsAreKeptAsGiven) {
  const auto value = KQMLiteralValue::make(D::String, " a ");
  EXPECT_EQ(value->domain, D::String);
  EXPECT_EQ(value->value, " a ");
  // The same pointer is given twice to show that duplicates are neither merged nor cloned; the
  // last check compares addresses, not contents.
  const auto l = KQMLiteralList::make({value, value});
  ASSERT_EQ(l->members.size(), 2u);
  EXPECT_EQ(l->members[0], l->members[1]);
}

// A NaN's text keeps its sign and significand bits, and reads back to them.
TEST(KQMLiteral, NaNTextsKeepTheirBits) {
  // The plain form stands for a significand field with only its top bit set. With any other field
  // the whole field is written in hex, top bit included: 0x7FF8000000000001 gives 0x8000000000001.
  const std::vector<std::pair<uint64_t, std::string>> doubles = {
      {0x7FF8000000000000ULL, "nan"},
      {0xFFF8000000000000ULL, "-nan"},
      {0x7FF8000000000001ULL, "nan(0x8000000000001)"},
      {0x7FF0000000000001ULL, "nan(0x1)"}, // signalling
      {0xFFFFFFFFFFFFFFFFULL, "-nan(0xfffffffffffff)"},
  };
  for (const auto &[bits, text] : doubles) {
    double number;
    // Copying the bytes builds the exact NaN; a numeric conversion from the integer would give an
    // ordinary large number.
    std::memcpy(&number, &bits, sizeof number);
    EXPECT_EQ(KQMLiteralValue::doubleText(number), text);
    const auto back = KQMLiteralValue::nanDouble(text);
    ASSERT_TRUE(back) << text;
    uint64_t backBits;
    std::memcpy(&backBits, &*back, sizeof backBits);
    // Bits are compared because a NaN is unequal even to itself.
    EXPECT_EQ(backBits, bits) << text;
  }
  // The float field has 23 bits, so 0xFFC00123 splits into the sign and 0x400123.
  const std::vector<std::pair<uint32_t, std::string>> floats = {
      {0x7FC00000U, "nan"}, {0xFFC00123U, "-nan(0x400123)"}, {0x7F800001U, "nan(0x1)"}};
  for (const auto &[bits, text] : floats) {
    float number;
    std::memcpy(&number, &bits, sizeof number);
    EXPECT_EQ(KQMLiteralValue::floatText(number), text);
    const auto back = KQMLiteralValue::nanFloat(text);
    ASSERT_TRUE(back) << text;
    uint32_t backBits;
    std::memcpy(&backBits, &*back, sizeof backBits);
    EXPECT_EQ(backBits, bits) << text;
  }
  // No infinity, no bit past the significand, nothing but the written forms.
  for (const std::string text : {"nan(0x0)", "nan(0x10000000000000)", "nan()", "nan(1)", "nan(0xG)", "NAN",
                                 "+nan", "nan(0x1", "inf", "1.5", ""}) {
    // A zero field under an all-ones exponent would be an infinity, and 0x10000000000000 sets bit
    // 52, one past a double's 52-bit field.
    EXPECT_FALSE(KQMLiteralValue::nanDouble(text)) << text;
  }
  // This is bit 23, just past a float's field, though the same payload would fit in a double.
  EXPECT_FALSE(KQMLiteralValue::nanFloat("nan(0x800000)"));
}

// A schema number keeps its 15 (6) significant digits, unless they would
// carry it out of the range or, for a double, from the normal numbers to the
// subnormal ones.
TEST(KQMLiteral, SchemaNumberTexts) {
  // At 15 digits the maximum would round up to 1.79769313486232e+308, which overflows, and the
  // smallest normal would round down to a subnormal, so both take 17 digits. 5e-324 is already
  // subnormal and keeps 15.
  const std::vector<std::pair<double, std::string>> doubles = {
      {3.141592653589793, "3.14159265358979"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {5e-324, "4.94065645841247e-324"},
      {-0.0, "-0"},
  };
  for (const auto &[number, text] : doubles) {
    EXPECT_EQ(KQMLiteralValue::schemaDoubleText(number), text);
  }
  EXPECT_EQ(KQMLiteralValue::schemaFloatText(1.2345678f), "1.23457");
  // A float's 6 digits are kept as schemas always kept them, even where they
  // read as a subnormal float (1.17549e-38 lies below the smallest normal one).
  EXPECT_EQ(KQMLiteralValue::schemaFloatText(std::numeric_limits<float>::min()), "1.17549e-38");
  EXPECT_EQ(KQMLiteralValue::schemaFloatText(1.17549435e-38f), "1.17549e-38");
  // Confirms that the six-digit text does read back below the normal range; the expectation above
  // depends on that.
  EXPECT_FALSE(std::isnormal(*NumericParser::tryParseFloat("1.17549e-38")));
  EXPECT_EQ(KQMLiteralValue::schemaFloatText(1e-45f), "1.4013e-45");
  // Six digits round the largest float down, from 3.40282347e+38, so the short text stays in range
  // and no extra digits are needed.
  EXPECT_EQ(KQMLiteralValue::schemaFloatText(std::numeric_limits<float>::max()), "3.40282e+38");
}

} // namespace test_kqm_literal
