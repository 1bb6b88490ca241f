/*
 * Reads integers, reals and booleans from text and fits numbers into narrower types. A text is
 * first read at full width, as a 64-bit integer or a double, and then narrowed by a range
 * function; the query and tryParse forms pass an empty optional along, while the check forms turn
 * it into an exception that carries the caller's component and operation. Floats take a path of
 * their own, because a text just past the largest float may still round to it. The sole state is a
 * few constants built on first use: the classic locale and the range texts.
 */
#include "Tavik_NumericParser.h"
#include "Tavik_NumericParserErrors.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Tavik {

namespace {

// The white space that the C library's conversions skip in the "C" locale.
size_t skipSpace(const std::string &text) {
  // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
  // return. For a blank text the result is text.size(), which readDigits then refuses.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  return i;
}

// Decimal digits from position i on; at least one, no overflow of 64 bits.
std::optional<uint64_t> readDigits(const std::string &text, size_t i) {
  // from_chars accepts no sign for an unsigned type, so callers step over theirs first and "+-5"
  // is refused at the second sign. An empty range and a value past 64 bits, such as
  // 18446744073709551616, both come back as an error.
  uint64_t value = 0;
  const char *first = text.data() + i;
  auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value, 10);
  if (ec != std::errc() || ptr == first) {
    return std::nullopt;
  }
  return value;
}

// strtod in the classic locale whatever the process has set: a decimal comma
// of a host's locale must not change what a text means.
locale_t classicLocale() {
  // Made once, on first use, and kept for the life of the process. newlocale can fail and return
  // null, so callers test the result before using it.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

std::string fixedSix(double number) {
  if (std::isnan(number)) {
    return "nan";
  }
  if (std::isinf(number)) {
    return number < 0 ? "-inf" : "inf";
  }
  // Room for the longest case: the largest double has 309 digits before the point, and with a
  // sign, the point and six decimals that makes 317 characters.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

template <typename T> std::optional<T> rangeUnsigned(uint64_t number) {
  // Compared at 64 bits, before the cast: 300 is refused for uint8_t, where casting first would
  // wrap it to 44.
  if (number > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(number);
}

template <typename T> std::optional<T> rangeSigned(int64_t number) {
  // Both ends need a test here: for int8_t, -129 fails the first and 128 the second.
  if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(number);
}

// One overload for each 64-bit type: the signedness of the number that was read selects it, and
// range runs just when there is a number.
template <typename T>
std::optional<T> orNothing(const std::optional<uint64_t> &number, std::optional<T> (*range)(uint64_t)) {
  return number ? range(*number) : std::nullopt;
}

template <typename T>
std::optional<T> orNothing(const std::optional<int64_t> &number, std::optional<T> (*range)(int64_t)) {
  return number ? range(*number) : std::nullopt;
}

template <typename T>
T checkedNumber(const std::optional<T> &value, const std::string &component, const std::string &operation,
                const std::string &text, const char *kind) {
  // Reached after the text has been read as a number, so an empty value here means out of range,
  // not unreadable. text goes into the error as given and kind names the target type.
  if (!value) {
    throw NumericParserErrors::outOfRange(component, operation, text, kind);
  }
  return *value;
}

// The float of a text whose double is number, or nothing. Within the
// floats' range it is the double narrowed to a float, as the texts of schemas
// and values have always read (a source keeps its registry, even where the
// double rounds twice). Past it the digits are read directly as a float:
// those that round to the largest float give it, those that round to an
// infinity give nothing.
std::optional<float> floatOfReal(const std::string &text, double number) {
  // Texts too small for a float pass here and become zero: "1e-50" gives 0. "3.4028235e38" lies
  // just above the largest float, so it fails here and is read again below, where it rounds to
  // that float.
  if (auto narrowed = NumericParser::queryRangeFloat(number)) {
    return narrowed;
  }
  locale_t locale = classicLocale();
  if (locale == locale_t(nullptr)) {
    return std::nullopt;
  }
  // strtof_l may set errno on overflow; the caller's value is put back, so parsing leaves no trace
  // there.
  const int savedErrno = errno;
  const float value = strtof_l(text.c_str(), nullptr, locale);
  errno = savedErrno;
  // Also stops the texts "inf" and "nan", which queryRangeFloat has refused and strtof_l reads
  // again as they are.
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The kind that a float's refusals name: float, and its range.
const std::string &numericParserFloatKind() {
  // Static, so that the c_str() pointers passed to checkedNumber stay valid.
  static const std::string kind = "float (" + NumericParser::floatRangeText() + ")";
  return kind;
}

} // namespace

std::optional<uint64_t> NumericParser::queryUnsignedInteger(const std::string &text) {
  size_t i = skipSpace(text);
  // The sign alone decides, so "-0" is refused too.
  if (i < text.size() && text[i] == '-') {
    return std::nullopt;
  }
  if (i < text.size() && text[i] == '+') {
    ++i;
  }
  return readDigits(text, i);
}

std::optional<int64_t> NumericParser::queryInteger(const std::string &text) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  auto magnitude = readDigits(text, i);
  if (!magnitude) {
    return std::nullopt;
  }
  // The negative side reaches one further than the positive: a magnitude of 9223372036854775808 is
  // accepted after '-' and refused without it.
  constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (*magnitude > maxPositive + 1) {
      return std::nullopt;
    }
    return static_cast<int64_t>(0 - *magnitude); // two's complement; exact for -2^63
  }
  if (*magnitude > maxPositive) {
    return std::nullopt;
  }
  return static_cast<int64_t>(*magnitude);
}

std::optional<double> NumericParser::queryReal(const std::string &text) {
  locale_t locale = classicLocale();
  if (locale == locale_t(nullptr)) {
    return std::nullopt;
  }
  const char *start = text.c_str();
  char *end = nullptr;
  int savedErrno = errno;
  // strtod sets errno on a range error but never clears it, so an old ERANGE would otherwise be
  // taken for this call's. With it cleared, "1e400" is refused as an overflow, while "inf" sets no
  // error and is accepted.
  errno = 0;
  double value = strtod_l(start, &end, locale);
  // A subnormal result is the number the text spells, rounded as any other;
  // only an overflow, or an underflow to zero, lies out of range.
  bool rangeError = errno == ERANGE && (value == 0 || std::isinf(value));
  errno = savedErrno;
  // end stays at start when no number could be read, as for an empty text; the 0 returned then is
  // not a value.
  if (end == start || rangeError) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint8_t> NumericParser::queryRangeUInt8(uint64_t n) { return rangeUnsigned<uint8_t>(n); }
std::optional<uint16_t> NumericParser::queryRangeUInt16(uint64_t n) { return rangeUnsigned<uint16_t>(n); }
std::optional<uint32_t> NumericParser::queryRangeUInt32(uint64_t n) { return rangeUnsigned<uint32_t>(n); }
// Cannot fail, the number already having the target type; it completes the set beside the narrower
// kinds.
std::optional<uint64_t> NumericParser::queryRangeUInt64(uint64_t n) { return n; }
std::optional<int8_t> NumericParser::queryRangeInt8(int64_t n) { return rangeSigned<int8_t>(n); }
std::optional<int16_t> NumericParser::queryRangeInt16(int64_t n) { return rangeSigned<int16_t>(n); }
std::optional<int32_t> NumericParser::queryRangeInt32(int64_t n) { return rangeSigned<int32_t>(n); }

std::optional<float> NumericParser::queryRangeFloat(double number) {
  // NaN fails the comparison, the infinities exceed the bound.
  if (!(std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    return std::nullopt;
  }
  return static_cast<float>(number);
}

// Wider than queryRangeFloat by half a unit at each end: 3.4028235e38 is refused there and gives
// the largest float here.
std::optional<float> NumericParser::queryNearestFloat(double number) {
  constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
  // The largest float and half its last unit: the first magnitude that
  // rounds to an infinity (the tie goes to the even neighbour, infinity).
  constexpr double overflow = 0x1.ffffffp127;
  const double magnitude = std::fabs(number);
  // NaN fails the comparison, the infinities exceed the bound.
  if (!(magnitude < overflow)) {
    return std::nullopt;
  }
  // Between the largest float and the overflow bound the result is chosen by hand, with the sign
  // of number, so the cast below sees only values within the floats' range.
  if (magnitude > largest) {
    return number > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  return static_cast<float>(number);
}

std::optional<double> NumericParser::queryRangeDouble(double number) { return number; }

const std::string &NumericParser::floatRangeText() {
  // The lambda runs once, on the first call. Without a precision, to_chars writes the shortest
  // digits that read back as the same double, at most 24 characters, so 32 are enough.
  static const std::string text = [] {
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(std::numeric_limits<float>::max()))
            .ptr;
    const std::string largest(digits, end);
    return "-" + largest + " to " + largest;
  }();
  return text;
}

std::optional<bool> NumericParser::tryParseBool(const std::string &text) {
  if (text == "true") {
    return true;
  }
  if (text == "false") {
    return false;
  }
  return std::nullopt;
}

// Unreadable text and a number out of range look the same to the caller: "abc", "-1" and "256" all
// give nothing, while "255abc" gives 255.
std::optional<uint8_t> NumericParser::tryParseUInt8(const std::string &text) {
  return orNothing(queryUnsignedInteger(text), &queryRangeUInt8);
}
std::optional<uint16_t> NumericParser::tryParseUInt16(const std::string &text) {
  return orNothing(queryUnsignedInteger(text), &queryRangeUInt16);
}
std::optional<uint32_t> NumericParser::tryParseUInt32(const std::string &text) {
  return orNothing(queryUnsignedInteger(text), &queryRangeUInt32);
}
std::optional<uint64_t> NumericParser::tryParseUInt64(const std::string &text) {
  return queryUnsignedInteger(text);
}
std::optional<int8_t> NumericParser::tryParseInt8(const std::string &text) {
  return orNothing(queryInteger(text), &queryRangeInt8);
}
std::optional<int16_t> NumericParser::tryParseInt16(const std::string &text) {
  return orNothing(queryInteger(text), &queryRangeInt16);
}
std::optional<int32_t> NumericParser::tryParseInt32(const std::string &text) {
  return orNothing(queryInteger(text), &queryRangeInt32);
}
std::optional<int64_t> NumericParser::tryParseInt64(const std::string &text) { return queryInteger(text); }
std::optional<float> NumericParser::tryParseFloat(const std::string &text) {
  // The text is kept beside its double because floatOfReal may have to read the digits again.
  const auto number = queryReal(text);
  return number ? floatOfReal(text, *number) : std::nullopt;
}
std::optional<double> NumericParser::tryParseDouble(const std::string &text) { return queryReal(text); }

uint64_t NumericParser::checkUnsignedInteger(const std::string &component, const std::string &operation,
                                             const std::string &text) {
  // Tests whether the optional holds a number, not the number itself, so "0" is returned and does
  // not throw.
  if (auto number = queryUnsignedInteger(text)) {
    return *number;
  }
  throw NumericParserErrors::notAnUnsignedInteger(component, operation, text);
}

int64_t NumericParser::checkInteger(const std::string &component, const std::string &operation,
                                    const std::string &text) {
  if (auto number = queryInteger(text)) {
    return *number;
  }
  throw NumericParserErrors::notAnInteger(component, operation, text);
}

double NumericParser::checkReal(const std::string &component, const std::string &operation,
                                const std::string &text) {
  if (auto number = queryReal(text)) {
    return *number;
  }
  throw NumericParserErrors::notAReal(component, operation, text);
}

// Two different errors can come out: "abc" fails in checkUnsignedInteger as no unsigned integer,
// "300" in checkedNumber as out of range. A number too large for 64 bits counts as the first kind,
// since it is never read.
uint8_t NumericParser::checkUInt8(const std::string &c, const std::string &o, const std::string &t) {
  return checkedNumber(queryRangeUInt8(checkUnsignedInteger(c, o, t)), c, o, t, "uint8_t");
}
uint16_t NumericParser::checkUInt16(const std::string &c, const std::string &o, const std::string &t) {
  return checkedNumber(queryRangeUInt16(checkUnsignedInteger(c, o, t)), c, o, t, "uint16_t");
}
uint32_t NumericParser::checkUInt32(const std::string &c, const std::string &o, const std::string &t) {
  return checkedNumber(queryRangeUInt32(checkUnsignedInteger(c, o, t)), c, o, t, "uint32_t");
}
uint64_t NumericParser::checkUInt64(const std::string &c, const std::string &o, const std::string &t) {
  return checkUnsignedInteger(c, o, t);
}
// As for the unsigned kinds, but read with a sign: "-128" passes and "-129" is out of range.
int8_t NumericParser::checkInt8(const std::string &c, const std::string &o, const std::string &t) {
  return checkedNumber(queryRangeInt8(checkInteger(c, o, t)), c, o, t, "int8_t");
}
int16_t NumericParser::checkInt16(const std::string &c, const std::string &o, const std::string &t) {
  return checkedNumber(queryRangeInt16(checkInteger(c, o, t)), c, o, t, "int16_t");
}
int32_t NumericParser::checkInt32(const std::string &c, const std::string &o, const std::string &t) {
  return checkedNumber(queryRangeInt32(checkInteger(c, o, t)), c, o, t, "int32_t");
}
int64_t NumericParser::checkInt64(const std::string &c, const std::string &o, const std::string &t) {
  return checkInteger(c, o, t);
}
float NumericParser::checkFloat(const std::string &c, const std::string &o, const std::string &t) {
  // "1e400" overflows the double and is refused by checkReal as no real; "1e39" is a valid double
  // and is refused as out of range for a float, as is "nan".
  return checkedNumber(floatOfReal(t, checkReal(c, o, t)), c, o, t, numericParserFloatKind().c_str());
}
double NumericParser::checkDouble(const std::string &c, const std::string &o, const std::string &t) {
  return checkReal(c, o, t);
}

// The checkRange forms start from a number, so the error shows its decimal digits in place of a
// source text.
uint8_t NumericParser::checkRangeUInt8(const std::string &c, const std::string &o, uint64_t n) {
  return checkedNumber(queryRangeUInt8(n), c, o, std::to_string(n), "uint8_t");
}
uint16_t NumericParser::checkRangeUInt16(const std::string &c, const std::string &o, uint64_t n) {
  return checkedNumber(queryRangeUInt16(n), c, o, std::to_string(n), "uint16_t");
}
uint32_t NumericParser::checkRangeUInt32(const std::string &c, const std::string &o, uint64_t n) {
  return checkedNumber(queryRangeUInt32(n), c, o, std::to_string(n), "uint32_t");
}
int8_t NumericParser::checkRangeInt8(const std::string &c, const std::string &o, int64_t n) {
  return checkedNumber(queryRangeInt8(n), c, o, std::to_string(n), "int8_t");
}
int16_t NumericParser::checkRangeInt16(const std::string &c, const std::string &o, int64_t n) {
  return checkedNumber(queryRangeInt16(n), c, o, std::to_string(n), "int16_t");
}
int32_t NumericParser::checkRangeInt32(const std::string &c, const std::string &o, int64_t n) {
  return checkedNumber(queryRangeInt32(n), c, o, std::to_string(n), "int32_t");
}
float NumericParser::checkRangeFloat(const std::string &c, const std::string &o, double n) {
  // There are no digits to read again here, so the double itself is rounded. An infinity or NaN is
  // refused and shown as "inf", "-inf" or "nan".
  return checkedNumber(queryNearestFloat(n), c, o, fixedSix(n), numericParserFloatKind().c_str());
}

} // namespace Tavik
