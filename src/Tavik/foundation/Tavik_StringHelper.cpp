/*
 * Offers stateless text helpers: joining and splitting, case conversion, cutting and replacing,
 * number formatting, UTF-8 checking and small display forms. The functions work on bytes, not
 * characters, so cuts and lengths can fall inside a multi-byte UTF-8 sequence. Number output goes
 * through std::to_chars, with NaN and infinity spelled out beforehand. Invalid counts or lengths
 * raise std::out_of_range where a result cannot be formed.
 */
#include "Tavik_StringHelper.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Tavik::StringHelper {

namespace {

// The cast in these helpers is needed because the ctype functions accept only unsigned char values
// and EOF; a byte above 0x7F in a signed char would be negative and undefined there.
bool isUpperByte(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool isLowerByte(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool isDigitByte(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlphaByte(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
char toLowerByte(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char toUpperByte(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Printf-style conversions without the C library's locale: std::to_chars
// always writes the "C" forms. NaN is written "nan" whatever its sign bit
// (the C library would write "-nan").
template <typename T> std::string format(T value, std::chars_format form, int precision) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  // Sized for the largest double in fixed form, which has 309 digits before the point, plus sign,
  // point and the small precisions used here. The error code of to_chars is not looked at, so a
  // caller with a precision in the hundreds would need a larger buffer.
  char buffer[512];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, form, precision);
  return std::string(buffer, result.ptr);
}

template <typename T> std::string strReal(T value) {
  // Whole values keep one decimal so that they still read as reals: 3 gives "3.0". Others get six
  // significant digits: 0.1234567 gives "0.123457".
  if (std::trunc(value) == value) {
    return format(value, std::chars_format::fixed, 1);
  }
  return format(value, std::chars_format::general, 6);
}

} // namespace

std::string join(const std::vector<std::string> &texts, const std::string &separator) {
  std::string result;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) {
      result += separator;
    }
    result += texts[i];
  }
  return result;
}

// Empty pieces are kept except after a final delimiter: "a,,b," gives "a", "" and "b". An empty
// text gives no pieces at all.
std::vector<std::string> split(const std::string &text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

uint64_t lineCount(const std::string &text) {
  uint64_t count = 0;
  for (char c : text) {
    if (c == '\n') {
      ++count;
    }
  }
  // Counts a last line that lacks its newline, so "a\nb" and "a\nb\n" both have 2 lines, the same
  // number of pieces that split yields.
  if (!text.empty() && text.back() != '\n') {
    ++count;
  }
  return count;
}

// Each line leaves with a newline even if the text had none at its end: "a\nb" with prefix "> "
// becomes "> a\n> b\n". An empty text stays empty.
std::string indent(const std::string &text, const std::string &prefix) {
  std::string result;
  for (const auto &line : split(text, '\n')) {
    result += prefix;
    result += line;
    result += '\n';
  }
  return result;
}

std::string indent(uint64_t level, const std::string &text) {
  // Levels 0 and 1 add nothing, and testing them first keeps the unsigned level - 1 from wrapping.
  // Level 3 puts two dots before the text.
  if (level <= 1) {
    return text;
  }
  return std::string(level - 1, '.') + text;
}

std::string lower(const std::string &text) {
  std::string result = text;
  for (char &c : result) {
    c = toLowerByte(c);
  }
  return result;
}

std::string upper(const std::string &text) {
  std::string result = text;
  for (char &c : result) {
    c = toUpperByte(c);
  }
  return result;
}

std::string lowerFirst(const std::string &text) {
  std::string result = text;
  if (!result.empty()) {
    result[0] = toLowerByte(result[0]);
  }
  return result;
}

std::string upperFirst(const std::string &text) {
  std::string result = text;
  if (!result.empty()) {
    result[0] = toUpperByte(result[0]);
  }
  return result;
}

// Puts an underscore before a capital or digit that follows a lower-case letter or is itself
// followed by one. So a run of capitals stays together up to its last: "HTTPServer" in lower case
// gives "http_server", and "line10" gives "line_10". Existing underscores are not doubled.
std::string snakeCase(const std::string &text, CaseTransform transform) {
  std::string result;
  const size_t n = text.size();
  result.reserve(n + n / 2);
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (i > 0 && (isUpperByte(c) || isDigitByte(c)) && text[i - 1] != '_') {
      // The byte after c only counts when it is not the text's last byte.
      bool nextIsLower = i + 2 < n && isLowerByte(text[i + 1]);
      if (isLowerByte(text[i - 1]) || nextIsLower) {
        result += '_';
      }
    }
    switch (transform) {
    case CaseTransform::Upper: result += toUpperByte(c); break;
    case CaseTransform::Lower: result += toLowerByte(c); break;
    default: result += c; break;
    }
  }
  return result;
}

std::string trim(const std::string &text, uint64_t count) {
  if (count > text.size()) {
    throw std::out_of_range("StringHelper::trim: count beyond the text's length");
  }
  if (count > text.size() - count) {
    return text.substr(count);
  }
  return text.substr(count, text.size() - 2 * count);
}

std::string trimLeft(const std::string &text, uint64_t count) {
  if (count > text.size()) {
    throw std::out_of_range("StringHelper::trimLeft: count beyond the text's length");
  }
  return text.substr(count);
}

bool endWith(const std::string &text, const std::string &suffix) {
  // The length test comes first because the subtraction would wrap for a suffix longer than the
  // text. An empty suffix always matches.
  return suffix.size() <= text.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string truncate(std::string text, uint64_t limit, bool ellipsis) {
  if (text.size() < limit) {
    return text;
  }
  if (!ellipsis) {
    text.resize(limit);
    return text;
  }
  // A limit below 3 leaves room for part of the ellipsis only.
  if (limit < 3) {
    return std::string(limit, '.');
  }
  // The three dots count towards the limit: "abcdefgh" with limit 5 becomes "ab...".
  text.resize(limit - 3);
  text += "...";
  return text;
}

// Neither view may point into text, since replacing can move or overwrite its bytes. An empty
// pattern is refused because it would match at every position.
uint64_t replaceAll(std::string &text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) {
    return 0;
  }
  uint64_t count = 0;
  size_t position = 0;
  while ((position = text.find(pattern, position)) != std::string::npos) {
    text.replace(position, pattern.size(), replacement);
    // Continues behind the inserted text, which is therefore never searched again; otherwise
    // replacing "a" by "aa" would not end.
    position += replacement.size();
    ++count;
  }
  return count;
}

Blob toBlob(const std::string &text) { return Blob(text.begin(), text.end()); }

std::string fromBlob(const Blob &blob) { return std::string(blob.begin(), blob.end()); }

// Writes the bytes as a C array definition, twelve values to a line. The name is inserted
// unchanged, so it must be usable at the start of a C identifier.
std::string embed(const std::string &name, const Blob &blob) {
  static const char digits[] = "0123456789abcdef";
  std::string result = "static unsigned char const " + name + "_data[] = {";
  // Six characters per value (space, "0x", two digits, comma), a newline per twelve values and
  // four for the closing text.
  result.reserve(result.size() + blob.size() * 6 + blob.size() / 12 + 4);
  for (size_t i = 0; i < blob.size(); ++i) {
    if (i % 12 == 0) {
      result += '\n';
    }
    result += " 0x";
    result += digits[blob[i] >> 4];
    result += digits[blob[i] & 15];
    if (i + 1 < blob.size()) {
      result += ',';
    }
  }
  result += "\n};\n";
  return result;
}

std::string str(float value) { return strReal(value); }
std::string str(double value) { return strReal(value); }

// 6 digits for float and 15 for double are the counts a decimal text is sure to keep through
// conversion to the type and back. Reading the text again need not give the same value;
// strShortest serves that.
std::string strDigits10(float value) { return format(value, std::chars_format::general, 6); }
std::string strDigits10(double value) { return format(value, std::chars_format::general, 15); }

namespace {
bool isUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
} // namespace

// Decodes sequence by sequence and returns the index of the lead byte of the first bad one, even
// when a later byte of it is at fault; npos means the text is well formed.
size_t firstIllFormedUtf8Byte(const std::string &text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    // The smallest code that needs this length. It exposes overlong forms: C0 80 decodes to 0,
    // below 0x80, and is refused.
    uint32_t lowest;
    uint32_t code;
    if ((c & 0xE0) == 0xC0) {
      length = 2, lowest = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, lowest = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, lowest = 0x10000, code = c & 0x07;
    } else {
      return i;
    }
    // Stops a sequence cut off by the end of the text before its missing bytes are read.
    if (length > n - i) {
      return i;
    }
    for (size_t k = 1; k < length; ++k) {
      if (!isUtf8Continuation(p[i + k])) {
        return i;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return i;
    }
    i += length;
  }
  return std::string::npos;
}

namespace {
template <typename T> std::string shortestReal(T value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  char buffer[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same value. Float
  // needs its own instance: 0.1f gives "0.1", but widened to double it would show the digits of
  // its rounding error.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}
} // namespace

std::string strShortest(float value) { return shortestReal(value); }
std::string strShortest(double value) { return shortestReal(value); }

// Shifts round down: 1536 gives "1 KB" and 1048575 gives "1023 KB". MB is the largest unit, so 3
// GiB reads "3072 MB".
std::string byteCount(uint64_t count) {
  if (count < 1024) {
    return std::to_string(count) + " Byte ";
  }
  if (count >= (uint64_t{1} << 20)) {
    return std::to_string(count >> 20) + " MB";
  }
  return std::to_string(count >> 10) + " KB";
}

// Picks the unit from the decimal logarithm: 0.25 gives about -0.6 and prints "250 ms". A negative
// or NaN time has a NaN logarithm and prints "0 ", while zero has minus infinity and ends in the
// last branch as "0.00 ps".
std::string timeInSec(double seconds) {
  double l = std::log10(seconds);
  if (std::isnan(l)) {
    return "0 ";
  }
  const char *unit;
  double factor;
  int digits;
  // Exactly one second prints in seconds, exactly one nanosecond in nanoseconds.
  if (l >= 0) {
    unit = "sec", factor = 1, digits = 2;
  } else if (l > -3) {
    unit = "ms", factor = 1e3, digits = 0;
  } else if (l > -6) {
    unit = "us", factor = 1e6, digits = 0;
  } else if (l >= -9) {
    unit = "ns", factor = 1e9, digits = 0;
  } else {
    unit = "ps", factor = 1e12, digits = 2;
  }
  return format(seconds * factor, std::chars_format::fixed, digits) + " " + unit;
}

std::string typed(const std::string &name, const std::string &type) { return name + ":" + type; }
std::string field(const std::string &name, const std::string &value) { return name + "=" + value; }
std::string entry(const std::string &key, const std::string &value) { return key + ": " + value; }
std::string optional(const std::string &text) { return "Optional(" + text + ")"; }

// Cuts the text into groups of 8, 4, 4, 4 and the rest, which is 12 for the 32 digits of an MD5
// sum. Only the length is checked, not that the characters are hexadecimal.
std::string md5ToUUId(const std::string &hex) {
  if (hex.size() < 20) {
    throw std::out_of_range("StringHelper::md5ToUUId: text shorter than 20 bytes");
  }
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// The first byte must be a letter, so "x_1" passes while "_x" and "1x" do not.
bool isValidIdentifier(const std::string &text) {
  if (text.empty() || !isAlphaByte(text[0])) {
    return false;
  }
  for (char c : text) {
    if (!isAlphaByte(c) && !isDigitByte(c) && c != '_') {
      return false;
    }
  }
  return true;
}

bool isExplicitTypeIdentifier(const std::string &text) { return text.find("::") != std::string::npos; }

// POSIX paths are byte strings: the UTF-8 text is the native form as it stands.
std::filesystem::path u8Path(const std::string &text) { return std::filesystem::path(text); }

} // namespace Tavik::StringHelper
