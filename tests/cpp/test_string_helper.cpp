/*
 * Pins the exact output of the string helpers and the resolution of the clock helper, using
 * GoogleTest. Most checks compare a literal input with its whole expected text, so spacing,
 * trailing newlines and number formats count as part of the contract. Longer input lists run
 * through local tables or loops. The tests share no state and can run in any order. Calls that
 * change a string in place get a named local first, so that both the returned count and the
 * changed text can be checked.
 */
#include "Tavik_StringHelper.h"
#include "Tavik_TimeHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace test_string_helper {

namespace SH = Tavik::StringHelper;
using SH::CaseTransform;
using Strings = std::vector<std::string>;

TEST(StringHelper, JoinSplitLines) {
  EXPECT_EQ(SH::join({}, ", "), "");
  EXPECT_EQ(SH::join({"a"}, ", "), "a");
  EXPECT_EQ(SH::join({"a", "b", "c"}, ", "), "a, b, c");

  // An empty piece after the last separator is dropped, while empty pieces at the front or in the
  // middle are kept. So "," gives one empty string, not two, and empty text gives no pieces at
  // all.
  EXPECT_EQ(SH::split("", ','), Strings{});
  EXPECT_EQ(SH::split("a,b,", ','), (Strings{"a", "b"}));
  EXPECT_EQ(SH::split(",a", ','), (Strings{"", "a"}));
  EXPECT_EQ(SH::split("a,,b", ','), (Strings{"a", "", "b"}));
  EXPECT_EQ(SH::split(",", ','), (Strings{""}));

  struct Case {
    std::string text;
    uint64_t lines;
  };
  // A newline ends a line rather than starting one: "a" and "a\n" both count as 1, and only text
  // after the newline adds another.
  for (const Case &c : {Case{"", 0}, Case{"\n", 1}, Case{"a", 1}, Case{"a\n", 1}, Case{"a\nb", 2},
                        Case{"a\nb\n", 2}, Case{"\n\n", 2}}) {
    // The streamed input names the failing row, since all rows share this one assertion.
    EXPECT_EQ(SH::lineCount(c.text), c.lines) << c.text;
  }
  // Non-empty text comes back with a final newline even if it had none, and blank lines get the
  // prefix too.
  EXPECT_EQ(SH::indent("a\nb", "  "), "  a\n  b\n");
  EXPECT_EQ(SH::indent("a\n\nb\n", "> "), "> a\n> \n> b\n");
  EXPECT_EQ(SH::indent("", "> "), "");
  // This overload takes a depth and writes one dot fewer than it: 3 gives two dots. Depth 0 must
  // behave like 1 and not wrap below zero.
  EXPECT_EQ(SH::indent(3, "x"), "..x");
  EXPECT_EQ(SH::indent(0, "x"), "x");
  EXPECT_EQ(SH::indent(1, "x"), "x");
}

TEST(StringHelper, Case) {
  // The last two bytes are a UTF-8 capital letter and must pass through unchanged, as only ASCII
  // letters are converted.
  EXPECT_EQ(SH::lower("AbC1_\xc3\x89"), "abc1_\xc3\x89");
  EXPECT_EQ(SH::upper("abc1_z"), "ABC1_Z");
  EXPECT_EQ(SH::lowerFirst("ABC"), "aBC");
  EXPECT_EQ(SH::upperFirst("abc"), "Abc");
  EXPECT_EQ(SH::upperFirst(""), "");
  EXPECT_EQ(SH::lowerFirst(""), "");

  struct Case {
    std::string text;
    CaseTransform transform;
    std::string expected;
  };
  // A run of capitals stays together until its last one starts a new word, as in HTTPServer. That
  // split needs more than one lowercase letter after it: "ABc" stays whole, "ABcd" becomes
  // "A_Bcd". An existing underscore is not doubled, and a transform value of 7 leaves letter case
  // alone, as None does.
  const Case cases[] = {
      {"", CaseTransform::Lower, ""},
      {"lowerCamelCase", CaseTransform::Lower, "lower_camel_case"},
      {"UpperCamel", CaseTransform::None, "Upper_Camel"},
      {"HTTPServer", CaseTransform::Lower, "http_server"},
      {"ABc", CaseTransform::None, "ABc"},
      {"ABcd", CaseTransform::None, "A_Bcd"},
      {"my_Value", CaseTransform::Upper, "MY_VALUE"},
      {"vec3d", CaseTransform::Upper, "VEC_3D"},
      {"Geometry", CaseTransform::Upper, "GEOMETRY"},
      {"aB", CaseTransform::None, "a_B"},
      {"xY", static_cast<CaseTransform>(7), "x_Y"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SH::snakeCase(c.text, c.transform), c.expected) << c.text;
  }
}

TEST(StringHelper, CuttingAndReplacing) {
  EXPECT_EQ(SH::trim("\"abc\"", 1), "abc");
  EXPECT_EQ(SH::trim("abcde", 3), "de");
  EXPECT_EQ(SH::trim("abc", 3), "");
  EXPECT_EQ(SH::trim("", 0), "");
  EXPECT_THROW(SH::trim("abc", 4), std::out_of_range);
  // The largest count checks that bounds arithmetic cannot wrap round and let a huge value pass.
  EXPECT_THROW(SH::trim("abc", std::numeric_limits<uint64_t>::max()), std::out_of_range);
  EXPECT_EQ(SH::trimLeft("abc", 1), "bc");
  EXPECT_EQ(SH::trimLeft("abc", 3), "");
  EXPECT_THROW(SH::trimLeft("abc", 4), std::out_of_range);

  EXPECT_TRUE(SH::endWith("", ""));
  EXPECT_TRUE(SH::endWith("abc", ""));
  EXPECT_TRUE(SH::endWith("abc", "bc"));
  EXPECT_FALSE(SH::endWith("abc", "ab"));
  EXPECT_FALSE(SH::endWith("bc", "abc"));

  // The dots count towards the limit: 5 leaves two letters and three dots, and 2 leaves room for
  // dots only. With dots requested, text exactly as long as the limit is already shortened.
  EXPECT_EQ(SH::truncate("abc", 4, true), "abc");
  EXPECT_EQ(SH::truncate("abcdef", 6, true), "abc...");
  EXPECT_EQ(SH::truncate("abcdef", 6, false), "abcdef");
  EXPECT_EQ(SH::truncate("abcdefgh", 5, false), "abcde");
  EXPECT_EQ(SH::truncate("abcdefgh", 5, true), "ab...");
  EXPECT_EQ(SH::truncate("abcdefgh", 2, true), "..");

  std::string html = "<a><b>x</b>";
  EXPECT_EQ(SH::replaceAll(html, "<", "&lt;"), 3u);
  EXPECT_EQ(html, "&lt;a>&lt;b>x&lt;/b>");
  std::string grow = "aaa";
  // The replacement contains the pattern, so the search must resume after the inserted text;
  // rescanning it would never finish.
  EXPECT_EQ(SH::replaceAll(grow, "a", "aa"), 3u);
  EXPECT_EQ(grow, "aaaaaa");
  std::string none = "abc";
  EXPECT_EQ(SH::replaceAll(none, "x", "y"), 0u);
  // An empty pattern would match at every position, so it counts as no match and leaves the text
  // alone.
  EXPECT_EQ(SH::replaceAll(none, "", "y"), 0u);
  EXPECT_EQ(none, "abc");
}

TEST(StringHelper, Blobs) {
  // The explicit length keeps the bytes after the embedded zero, where a plain C string would end.
  std::string bytes("a\0b\xff", 4);
  Tavik::Blob blob = SH::toBlob(bytes);
  EXPECT_EQ(blob, (Tavik::Blob{'a', 0, 'b', 0xff}));
  EXPECT_EQ(SH::fromBlob(blob), bytes);

  EXPECT_EQ(SH::embed("x", {}), "static unsigned char const x_data[] = {\n};\n");
  // Thirteen bytes are one more than a row of twelve, which forces a second row. The largest
  // value, 12 * 20 = 240, still fits in a byte.
  Tavik::Blob thirteen;
  for (uint8_t i = 0; i < 13; ++i) {
    thirteen.push_back(static_cast<uint8_t>(i * 20));
  }
  EXPECT_EQ(SH::embed("t", thirteen),
            "static unsigned char const t_data[] = {\n"
            " 0x00, 0x14, 0x28, 0x3c, 0x50, 0x64, 0x78, 0x8c, 0xa0, 0xb4, 0xc8, 0xdc,\n"
            " 0xf0\n};\n");
}

TEST(StringHelper, Numbers) {
  struct Case {
    double value;
    std::string text;
  };
  // Whole values print in full with ".0", even 1e20; others get six significant digits, so
  // 123456.5 loses its fraction and gains no ".0". The sign of a NaN is dropped.
  const Case doubles[] = {
      {2.0, "2.0"},
      {0.5, "0.5"},
      {-3.0, "-3.0"},
      {1e20, "100000000000000000000.0"},
      {1.0 / 3, "0.333333"},
      {1234567.5, "1.23457e+06"},
      {0.0001234, "0.0001234"},
      {1.5e-7, "1.5e-07"},
      {123456.5, "123456"},
      {-0.25, "-0.25"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto &c : doubles) {
    EXPECT_EQ(SH::str(c.value), c.text) << c.text;
  }
  EXPECT_EQ(SH::str(2.0f), "2.0");
  EXPECT_EQ(SH::str(0.1f), "0.1");
  EXPECT_EQ(SH::str(-std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(SH::strDigits10(0.5f), "0.5");
  EXPECT_EQ(SH::strDigits10(0.5), "0.5");
  // Precision follows the argument type: 6 significant digits for float, 15 for double.
  EXPECT_EQ(SH::strDigits10(3.1415927f), "3.14159");
  EXPECT_EQ(SH::strDigits10(3.141592653589793), "3.14159265358979");
  EXPECT_EQ(SH::strDigits10(1e30f), "1e+30");
  EXPECT_EQ(SH::strDigits10(1e-20), "1e-20");
  EXPECT_EQ(SH::strDigits10(-std::numeric_limits<double>::quiet_NaN()), "nan");

  EXPECT_EQ(SH::byteCount(0), "0 Byte ");
  EXPECT_EQ(SH::byteCount(1023), "1023 Byte ");
  EXPECT_EQ(SH::byteCount(1024), "1 KB");
  // Sizes are cut down, not rounded: 1048575 is one byte short of 1 MB and reads 1023 KB. MB is
  // the largest unit even for the maximum value.
  EXPECT_EQ(SH::byteCount(1048575), "1023 KB");
  EXPECT_EQ(SH::byteCount(1048576), "1 MB");
  EXPECT_EQ(SH::byteCount(UINT64_MAX), "17592186044415 MB");

  // Seconds and picoseconds carry two decimals, while the units between are rounded to whole
  // numbers, so 2.6e-6 reads "3 us". Exactly 0.001 still reads in microseconds. Negative and NaN
  // durations give "0 ".
  const Case durations[] = {
      {0.5, "500 ms"},  {0.0005, "500 us"},   {2.0, "2.00 sec"},   {0.0, "0.00 ps"},
      {-1.0, "0 "},     {std::nan(""), "0 "}, {1.0, "1.00 sec"},   {1e-9, "1 ns"},
      {2.6e-6, "3 us"}, {5e-8, "50 ns"},      {2e-11, "20.00 ps"}, {0.001, "1000 us"},
  };
  for (const auto &c : durations) {
    EXPECT_EQ(SH::timeInSec(c.value), c.text) << c.value;
  }
}

TEST(StringHelper, BuildersAndIdentifiers) {
  EXPECT_EQ(SH::typed("x", "int8"), "x:int8");
  EXPECT_EQ(SH::field("x", "1"), "x=1");
  EXPECT_EQ(SH::entry("k", "v"), "k: v");
  EXPECT_EQ(SH::optional("1"), "Optional(1)");

  EXPECT_EQ(SH::md5ToUUId("0123456789abcdef0123456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
  // The first four groups take 8 + 4 + 4 + 4 = 20 characters, so 20 leaves the last group empty
  // after its dash, and 19 throws.
  EXPECT_EQ(SH::md5ToUUId("01234567890123456789"), "01234567-8901-2345-6789-");
  EXPECT_THROW(SH::md5ToUUId("0123456789012345678"), std::out_of_range);

  for (const char *good : {"a", "Point", "x_1", "a__b9"}) {
    EXPECT_TRUE(SH::isValidIdentifier(good)) << good;
  }
  // A leading underscore is refused although inner ones are allowed, and so are non-ASCII letters.
  for (const char *bad : {"", "1a", "_a", "a-b", "a b", "a::b", "\xc3\xa9t\xc3\xa9"}) {
    EXPECT_FALSE(SH::isValidIdentifier(bad)) << bad;
  }
  EXPECT_TRUE(SH::isExplicitTypeIdentifier("Geometry::Point"));
  EXPECT_TRUE(SH::isExplicitTypeIdentifier("::"));
  EXPECT_FALSE(SH::isExplicitTypeIdentifier("Geometry:Point"));

  // On POSIX systems native() is a std::string, so the UTF-8 bytes can be compared directly.
  EXPECT_EQ(SH::u8Path("dir/\xc3\xa9t\xc3\xa9.db").native(), "dir/\xc3\xa9t\xc3\xa9.db");
}

// Multiplying by 1000 may miss a whole number by a rounding error, so the product is rounded and
// divided back. A time built from whole milliseconds divided by 1000.0 then gives exactly the same
// double, which makes the exact comparison valid.
TEST(TimeHelper, NowIsWholeMilliseconds) {
  double now = Tavik::TimeHelper::now();
  EXPECT_GT(now, 1.6e9);
  double ms = now * 1000.0;
  EXPECT_EQ(std::round(ms) / 1000.0, now);
}

} // namespace test_string_helper
