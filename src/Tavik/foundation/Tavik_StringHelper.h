#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik {

// Stateless text functions shared by the whole runtime. Texts are byte
// strings; character classes and case changes are the C library's, for the
// current C locale (ASCII in the "C" locale).
//
// A namespace rather than a class so that the subsystems owning other
// enumerations can add their `str` overloads in their own headers, next to
// the enumeration, and callers still write StringHelper::str(value).
namespace StringHelper {

enum class CaseTransform { None = 0, Upper = 1, Lower = 2 };

// Lists and lines. A line ends at each line feed (not part of it); a non-empty
// rest after the last line feed is one more line. split reads pieces the same
// way with its delimiter.
std::string join(const std::vector<std::string> &texts, const std::string &separator);
std::vector<std::string> split(const std::string &text, char delimiter);
uint64_t lineCount(const std::string &text);
// Each line as prefix + line + "\n".
std::string indent(const std::string &text, const std::string &prefix);
// level - 1 full stops before the text (none for levels 0 and 1).
std::string indent(uint64_t level, const std::string &text);

// Case.
std::string lower(const std::string &text);
std::string upper(const std::string &text);
std::string lowerFirst(const std::string &text);
std::string upperFirst(const std::string &text);
// Inserts "_" at word starts (camel case, runs of capitals, digits after a
// lower-case letter) and applies the transform to the letters.
std::string snakeCase(const std::string &text, CaseTransform transform);

// Cutting and replacing. trim and trimLeft throw std::out_of_range for a count
// beyond the text's length.
std::string trim(const std::string &text, uint64_t count);
std::string trimLeft(const std::string &text, uint64_t count);
bool endWith(const std::string &text, const std::string &suffix);
// A text shorter than limit is returned as is; otherwise it is cut to limit
// bytes, the last three of them "..." when ellipsis is set.
std::string truncate(std::string text, uint64_t limit, bool ellipsis);
// Replaces every occurrence, never searching text a replacement inserted, and
// answers the count. An empty pattern matches nothing.
uint64_t replaceAll(std::string &text, std::string_view pattern, std::string_view replacement);

// Blobs.
Blob toBlob(const std::string &text);
std::string fromBlob(const Blob &blob);
// C source declaring the bytes as "static unsigned char const <name>_data[]".
std::string embed(const std::string &name, const Blob &blob);

// Numbers, sizes and durations; independent of the process locale.
// A whole value (infinities included) prints with one decimal ("2.0"), any
// other in the general 6-digit notation ("0.5", "1e-07", "nan").
std::string str(float value);
std::string str(double value);
// The default notation of a text stream (as printf "%g"): 6 significant digits
// for a float, 15 for a double, no trailing zeros, an exponent where shorter.
// The KQM schema texts normalise numbers with it, so that a small number such
// as 1e-20 keeps its value.
std::string strDigits10(float value);
std::string strDigits10(double value);
// The shortest text (fixed or exponent form, whichever is shorter) that a
// correctly rounding reader turns back into the same float or double, such as
// 0.30000000000000004 or 1.2345678.
std::string strShortest(float value);
std::string strShortest(double value);
// The offset of the first byte that does not begin or continue a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points beyond U+10FFFF
// included), or npos for well-formed UTF-8.
size_t firstIllFormedUtf8Byte(const std::string &text);
std::string byteCount(uint64_t count);
std::string timeInSec(double seconds);

// Builders of the text forms of types and values.
std::string typed(const std::string &name, const std::string &type);  // name:type
std::string field(const std::string &name, const std::string &value); // name=value
std::string entry(const std::string &key, const std::string &value);  // key: value
std::string optional(const std::string &text);                        // Optional(text)

// Identifiers, ids and paths.
// Cuts a hexadecimal digest into the 8-4-4-4-rest groups of a UUID text,
// unchecked; throws std::out_of_range for a text shorter than 20 bytes.
std::string md5ToUUId(const std::string &hex);
bool isValidIdentifier(const std::string &text);
bool isExplicitTypeIdentifier(const std::string &text);
std::filesystem::path u8Path(const std::string &text);

// The name at a value's place in a table of names, or "???" for a value outside
// it: the `str` of an enumeration numbered from zero.
template <size_t N> std::string nameOf(const char *const (&names)[N], int64_t value) {
  return value >= 0 && static_cast<uint64_t>(value) < N ? std::string(names[value]) : std::string("???");
}

} // namespace StringHelper
} // namespace Tavik
