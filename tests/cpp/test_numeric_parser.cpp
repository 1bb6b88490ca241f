/*
 * Pins down how NumericParser turns text and wide numbers into narrower ones, and what it reports
 * when it cannot. The query and tryParse forms answer an optional, empty on failure, while the
 * check forms return the bare value or throw a Tavik::Error. Most tests walk literal rows through
 * several of these forms, so that forms meant to agree are held to the same answer. Failures of
 * the check forms go through errorOf, which compares domain, component and code and hands the
 * message back for an exact comparison. The tests share just that helper and one constant, so they
 * can run in any order.
 */
#include "Tavik_Error.h"
#include "Tavik_NumericParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace test_numeric_parser {

using NP = Tavik::NumericParser;

namespace {

// Runs f, expects a NumberParserErrors error with this code, and answers its message.
template <typename F> std::string errorOf(F f, int64_t code) {
  // Another exception type is not caught here and reaches GoogleTest, which fails the test.
  try {
    f();
  } catch (const Tavik::Error &e) {
    // These are EXPECT checks because the fatal ASSERT forms need a function returning void, and
    // this one returns the message.
    EXPECT_EQ(e.domain, "NumberParserErrors");
    EXPECT_EQ(e.component, "Tavik.Test");
    EXPECT_EQ(e.code, code) << e.message;
    return e.message;
  }
  // Reached when f returns normally. The failure is recorded here, and the empty answer then
  // differs from the message the caller expects.
  ADD_FAILURE() << "no error";
  return "";
}

// Must equal the component errorOf expects. Being at namespace scope, it can be used by the
// lambdas below without a capture.
const std::string C = "Tavik.Test";

} // namespace

// Leading whitespace and one sign are accepted, then decimal digits are read up to the first other
// character and the rest is ignored: "1e3" gives 1, and "0x10" gives 0 because reading stops at
// the x. Text with no digit in that place, or a number outside 64 bits, gives nothing.
TEST(NumericParser, IntegerReading) {
  struct Case {
    std::string text;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"1", 1},
      {"+1", 1},
      {" 1", 1},
      {"\t\n\v\f\r 7", 7},
      {"1e3", 1},
      {"1.9", 1},
      {"0x10", 0},
      {"12abc", 12},
      {"-42", -42},
      {"", {}},
      {"   ", {}},
      {"abc", {}},
      {"+-1", {}},
      {"- 1", {}},
      {"+", {}},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", {}},
      {"-9223372036854775809", {}},
      {"99999999999999999999999", {}},
  };
  for (const auto &c : cases) {
    // Both names must give the same answer for a row. The quotes in the failure text make blank
    // inputs visible.
    EXPECT_EQ(NP::queryInteger(c.text), c.value) << "'" << c.text << "'";
    EXPECT_EQ(NP::tryParseInt64(c.text), c.value) << "'" << c.text << "'";
  }
  EXPECT_EQ(NP::tryParseInt32("+1"), 1);
  EXPECT_EQ(NP::tryParseInt32(" 1"), 1);
  EXPECT_EQ(NP::tryParseInt32("1e3"), 1);
  EXPECT_EQ(NP::tryParseInt32("0x10"), 0);
  EXPECT_EQ(NP::tryParseInt32(""), std::nullopt);
  EXPECT_EQ(NP::tryParseInt32("abc"), std::nullopt);
  EXPECT_EQ(NP::tryParseInt32("-2147483648"), INT32_MIN);
  // One past the 32-bit maximum still fits 64 bits, so it is the narrower range that refuses it,
  // not the reading of digits.
  EXPECT_EQ(NP::tryParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(NP::tryParseInt8("-128"), -128);
  EXPECT_EQ(NP::tryParseInt8("128"), std::nullopt);
  EXPECT_EQ(NP::tryParseInt16("-32769"), std::nullopt);
}

// A minus sign is refused outright, even after a blank. The C function strtoull would instead wrap
// "-5" around to 18446744073709551611, so a reader built on it has to look for the sign itself.
TEST(NumericParser, UnsignedReading) {
  EXPECT_EQ(NP::tryParseUInt8("255"), 255);
  EXPECT_EQ(NP::tryParseUInt8("256"), std::nullopt);
  EXPECT_EQ(NP::tryParseUInt8("-1"), std::nullopt);
  EXPECT_EQ(NP::tryParseUInt8(" -1"), std::nullopt);
  // Zero would fit, which shows that the sign is refused and not the value.
  EXPECT_EQ(NP::tryParseUInt8("-0"), std::nullopt);
  EXPECT_EQ(NP::tryParseUInt8("+7"), 7);
  EXPECT_EQ(NP::tryParseUInt64(" -5"), std::nullopt);
  EXPECT_EQ(NP::tryParseUInt64("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(NP::tryParseUInt64("18446744073709551616"), std::nullopt);
  EXPECT_EQ(NP::tryParseUInt16("65535"), 65535);
  EXPECT_EQ(NP::tryParseUInt16("65536"), std::nullopt);
  EXPECT_EQ(NP::tryParseUInt32("4294967295"), UINT32_MAX);
  EXPECT_EQ(NP::tryParseUInt32("4294967296"), std::nullopt);
  EXPECT_EQ(NP::queryUnsignedInteger(""), std::nullopt);
}

// Reads the longest leading real, hexadecimal floats included: "0x1p3" is 1 times 2 to the power
// 3, so 8.
TEST(NumericParser, RealReading) {
  EXPECT_EQ(NP::queryReal("1e3"), 1000.0);
  EXPECT_EQ(NP::queryReal(" .5"), 0.5);
  EXPECT_EQ(NP::queryReal("5."), 5.0);
  EXPECT_EQ(NP::queryReal("0x1p3"), 8.0);
  EXPECT_EQ(NP::queryReal("-2.5xyz"), -2.5);
  EXPECT_EQ(NP::queryReal("INFINITY"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NP::queryReal("-inf"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(NP::queryReal(""), std::nullopt);
  EXPECT_EQ(NP::queryReal("abc"), std::nullopt);
  // Too large for a double, and on the next line too small for one: both give nothing instead of
  // an infinity or a zero.
  EXPECT_EQ(NP::queryReal("1e400"), std::nullopt);
  EXPECT_EQ(NP::queryReal("1e-400"), std::nullopt);

  EXPECT_TRUE(NP::tryParseFloat("3.4e38"));
  EXPECT_EQ(NP::tryParseFloat("3.4e38"), 3.4e38f);
  EXPECT_EQ(NP::tryParseFloat("-3.4e38"), -3.4e38f);
  EXPECT_EQ(NP::tryParseFloat("3.5e38"), std::nullopt);
  // The float form refuses NaN and infinity, which the double form below accepts.
  EXPECT_EQ(NP::tryParseFloat("nan"), std::nullopt);
  EXPECT_EQ(NP::tryParseFloat("inf"), std::nullopt);
  EXPECT_EQ(NP::tryParseFloat("0.1"), 0.1f);
  auto nan = NP::tryParseDouble("nan");
  // Fatal, because the next line dereferences the optional. NaN differs from itself, so it is
  // checked with isnan and not by equality.
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  EXPECT_EQ(NP::tryParseDouble("inf"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NP::tryParseDouble("1e400"), std::nullopt);

  // queryRangeFloat has a hard bound: the largest float passes, and the very next double above it
  // is refused, although it would round back to that float.
  EXPECT_EQ(NP::queryRangeFloat(static_cast<double>(std::numeric_limits<float>::max())),
            std::numeric_limits<float>::max());
  EXPECT_EQ(NP::queryRangeFloat(std::nextafter(3.4028234663852886e38, 1e39)), std::nullopt);
  EXPECT_EQ(NP::queryRangeDouble(1e300), 1e300);
}

// A double reads as the float a float store rounds it to (round to nearest,
// ties to even), when that float is finite.
TEST(NumericParser, NearestFloat) {
  constexpr float largest = std::numeric_limits<float>::max();
  // The hexadecimal literal is exact, needing 25 significant bits of a double's 53, so the
  // neighbours taken with nextafter below really lie on either side of the tie.
  constexpr double overflow = 0x1.ffffffp127; // largest + half its last unit
  struct Case {
    const char *name;
    double number;
    std::optional<float> nearest;
  };
  const Case cases[] = {
      {"the largest float", static_cast<double>(largest), largest},
      {"just past it", std::nextafter(static_cast<double>(largest), 1e39), largest},
      {"3.4028235e38", 3.4028235e38, largest},
      {"the last double below the halfway point", std::nextafter(overflow, 0.0), largest},
      {"the halfway point rounds to even, the infinity", overflow, std::nullopt},
      {"past it", 3.5e38, std::nullopt},
      {"the negative side", -std::nextafter(overflow, 0.0), -largest},
      {"the negative halfway point", -overflow, std::nullopt},
      {"a number within the range", 0.1, 0.1f},
      {"a subnormal", 1e-45, 1e-45f},
      {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NP::queryNearestFloat(c.number), c.nearest);
  }
  // checkRangeFloat follows the rounding rule, not the hard bound: 3.4028235e38 lies above the
  // largest float but below the halfway point, so it is accepted.
  EXPECT_EQ(NP::checkRangeFloat("C", "op", 3.4028235e38), largest);
  EXPECT_THROW(NP::checkRangeFloat("C", "op", overflow), Tavik::Error);
}

// A float text within the floats' range reads as its double narrowed to a
// float, as it always has: digits just past the middle of two floats whose
// double is that middle give the even, lower one, so that a schema and a
// value keep the float they held. Digits past the largest float are read as a
// float: those that round to it give it, those that round to an infinity give
// nothing.
TEST(NumericParser, FloatTextsReadAsTheNearestFloat) {
  constexpr float largest = std::numeric_limits<float>::max();
  struct Row {
    const char *text;
    std::optional<float> expected;
  };
  // The first row starting with 1.00000005 shows the double step: its last digit lies past the
  // middle of 1 and the next float, but its double is exactly that middle, so the tie goes to the
  // even 1.0f. Reading the digits directly as a float would give the next one up.
  const Row rows[] = {
      {"3.40282347e+38", largest},
      {"3.4028235e38", largest},
      {"-3.4028235e38", -largest},
      {"3.4028235677973e38", largest},
      {"3.4028234663852886e38", largest},
      {"3.4028236e38", std::nullopt},
      {"-3.5e38", std::nullopt},
      {"1e39", std::nullopt},
      {"1e400", std::nullopt},
      {"1.000000059604644775390625000000001", 1.0f},
      {"1.0000000596046448", 1.0f},
      {"1.000000059604644775390625", 1.0f},
      {"1.0000000596046451", std::nextafter(1.0f, 2.0f)},
      // the double of these digits is the middle of 0 and the smallest float
      {"7.0064923216240854e-46", 0.0f},
      {"7.0064923216240862e-46", std::numeric_limits<float>::denorm_min()},
      {"1.17549435e-38", std::numeric_limits<float>::min()},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      // below the smallest float: its zero, as a double narrowed to a float
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.text);
    const auto parsed = NP::tryParseFloat(row.text);
    // Fatal, so the dereferences below are reached with a value present; a mismatch ends the test
    // and leaves later rows unchecked.
    ASSERT_EQ(parsed.has_value(), row.expected.has_value());
    if (!row.expected)
      continue;
    // Since -0.0 equals 0.0, the sign needs its own check, or the "-1e-50" row would pass with a
    // lost sign.
    EXPECT_EQ(std::signbit(*parsed), std::signbit(*row.expected));
    EXPECT_EQ(*parsed, *row.expected);
    EXPECT_EQ(NP::checkFloat(C, "parse", row.text), *row.expected);
  }
  EXPECT_EQ(errorOf([] { NP::checkFloat(C, "read", "3.4028236e38"); }, 10),
            "3.4028236e38 is not in the range of float (-3.4028234663852886e+38 to 3.4028234663852886e+38) "
            "[read].");
  // the narrowing of a double keeps its bound: past the largest float is out
  EXPECT_EQ(NP::queryRangeFloat(3.4028235e38), std::nullopt);
}

// The match is exact: case counts, and unlike the number forms a leading blank is not skipped.
TEST(NumericParser, Bool) {
  EXPECT_EQ(NP::tryParseBool("true"), true);
  EXPECT_EQ(NP::tryParseBool("false"), false);
  for (const char *text : {"True", "1", " true", "true ", "", "FALSE"}) {
    EXPECT_EQ(NP::tryParseBool(text), std::nullopt) << text;
  }
}

TEST(NumericParser, CheckForms) {
  EXPECT_EQ(NP::checkUInt8(C, "parse", "200"), 200);
  EXPECT_EQ(NP::checkInt64(C, "parse", "-5"), -5);
  EXPECT_EQ(NP::checkUInt64(C, "parse", "5"), 5u);
  EXPECT_EQ(NP::checkDouble(C, "parse", "0.25"), 0.25);
  EXPECT_EQ(NP::checkFloat(C, "parse", "0.25"), 0.25f);

  // Reading comes before the range check. "300" is a proper unsigned integer, so it fails on range
  // with code 10, while "abc" below cannot be read as an integer at all and gives code 1.
  EXPECT_EQ(errorOf([] { NP::checkUInt8(C, "parse", "300"); }, 10),
            "300 is not in the range of uint8_t [parse].");
  EXPECT_EQ(errorOf([] { NP::checkInt16(C, "parse", "abc"); }, 1), "abc is not in a integer [parse].");
  // The sign stops the unsigned reading, so this is code 0 and not the range code 10.
  EXPECT_EQ(errorOf([] { NP::checkUInt32(C, "read", "-1"); }, 0), "-1 is not in a unsigned integer [read].");
  EXPECT_EQ(errorOf([] { NP::checkUInt64(C, "read", ""); }, 0), " is not in a unsigned integer [read].");
  EXPECT_EQ(errorOf([] { NP::checkDouble(C, "read", "x"); }, 2), "x is not in a real [read].");
  // "nan" does read as a real, so it fails on the float range with code 10 and not with code 2.
  EXPECT_EQ(errorOf([] { NP::checkFloat(C, "read", "nan"); }, 10),
            "nan is not in the range of float (-3.4028234663852886e+38 to 3.4028234663852886e+38) [read].");
  // The message repeats the text as given, leading blank included.
  EXPECT_EQ(errorOf([] { NP::checkInt8(C, "read", " 128"); }, 10),
            " 128 is not in the range of int8_t [read].");
  EXPECT_EQ(errorOf([] { NP::checkInt32(C, "read", "3000000000"); }, 10),
            "3000000000 is not in the range of int32_t [read].");
  EXPECT_EQ(errorOf([] { NP::checkUInt16(C, "read", "70000"); }, 10),
            "70000 is not in the range of uint16_t [read].");
}

// These forms take a number, not text, so the message prints the number itself and the range is
// the one thing that can fail.
TEST(NumericParser, CheckRangeForms) {
  EXPECT_EQ(NP::checkRangeUInt8(C, "narrow", 255), 255);
  EXPECT_EQ(NP::checkRangeInt8(C, "narrow", -128), -128);
  EXPECT_EQ(NP::checkRangeFloat(C, "narrow", 0.5), 0.5f);
  EXPECT_EQ(errorOf([] { NP::checkRangeUInt16(C, "narrow", 65536); }, 10),
            "65536 is not in the range of uint16_t [narrow].");
  // The full unsigned maximum must be printed as such; passing through a signed type would show
  // -1.
  EXPECT_EQ(errorOf([] { NP::checkRangeUInt32(C, "narrow", UINT64_MAX); }, 10),
            "18446744073709551615 is not in the range of uint32_t [narrow].");
  EXPECT_EQ(errorOf([] { NP::checkRangeInt16(C, "narrow", -40000); }, 10),
            "-40000 is not in the range of int16_t [narrow].");
  EXPECT_EQ(errorOf([] { NP::checkRangeInt32(C, "narrow", INT64_MIN); }, 10),
            "-9223372036854775808 is not in the range of int32_t [narrow].");
  EXPECT_EQ(errorOf([] { NP::checkRangeInt8(C, "narrow", 128); }, 10),
            "128 is not in the range of int8_t [narrow].");
  // The message prints the double in fixed notation with six decimals, so it shows the exact value
  // nearest to 1e39.
  EXPECT_EQ(errorOf([] { NP::checkRangeFloat(C, "narrow", 1e39); }, 10),
            "999999999999999939709166371603178586112.000000 is not in the range of float "
            "(-3.4028234663852886e+38 to 3.4028234663852886e+38) [narrow].");
  // The sign of a NaN does not reach the message, whereas that of an infinity does in the next
  // check.
  EXPECT_EQ(errorOf([] { NP::checkRangeFloat(C, "narrow", -std::nan("")); }, 10),
            "nan is not in the range of float (-3.4028234663852886e+38 to 3.4028234663852886e+38) [narrow].");
  EXPECT_EQ(
      errorOf([] { NP::checkRangeFloat(C, "narrow", -INFINITY); }, 10),
      "-inf is not in the range of float (-3.4028234663852886e+38 to 3.4028234663852886e+38) [narrow].");
}

} // namespace test_numeric_parser
