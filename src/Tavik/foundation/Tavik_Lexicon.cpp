/*
 * Classifies words for a schema: whether an identifier collides with a reserved word, and which
 * family a type name belongs to. Larger families are looked up in sorted WordSet tables, single
 * names are compared directly, and the broader tests are built from the narrower ones. Matching is
 * exact, case included. The tables are built on first use and only read afterwards.
 */
#include "Tavik_Lexicon.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace Tavik {

namespace {
// A fixed set of words in one sorted array: every identifier of a schema is
// looked up here, and a compact table stays in the cache between lookups.
class WordSet {
public:
  // The words may be listed in any order, but count's binary search needs them sorted. Nothing
  // changes the array after this, so the order holds for the set's lifetime.
  WordSet(std::initializer_list<std::string> words) : _words(words) {
    std::sort(_words.begin(), _words.end());
  }
  // Gives 1 or 0, even for a word listed twice. The transparent std::less<> compares the stored
  // strings with the view directly, so a lookup builds no temporary string.
  size_t count(std::string_view word) const {
    return std::binary_search(_words.begin(), _words.end(), word, std::less<>()) ? 1 : 0;
  }

private:
  std::vector<std::string> _words;
};

const WordSet &cppWords() {
  // A function-local static is built by the first call, and C++ makes concurrent first calls wait
  // for that one construction. Later calls only return the reference.
  static const WordSet words = {"alignas",      "alignof",      "and",           "and_eq",
                                "asm",          "auto",         "bitand",        "bitor",
                                "bool",         "break",        "case",          "catch",
                                "char",         "char8_t",      "char16_t",      "char32_t",
                                "class",        "compl",        "concept",       "const",
                                "consteval",    "constexpr",    "constinit",     "const_cast",
                                "continue",     "co_await",     "co_return",     "co_yield",
                                "decltype",     "default",      "delete",        "do",
                                "double",       "dynamic_cast", "else",          "enum",
                                "explicit",     "export",       "extern",        "false",
                                "float",        "for",          "friend",        "goto",
                                "if",           "inline",       "int",           "long",
                                "mutable",      "namespace",    "new",           "noexcept",
                                "not",          "not_eq",       "nullptr",       "operator",
                                "or",           "or_eq",        "private",       "protected",
                                "public",       "reflexpr",     "register",      "reinterpret_cast",
                                "requires",     "return",       "short",         "signed",
                                "sizeof",       "static",       "static_assert", "static_cast",
                                "struct",       "switch",       "template",      "this",
                                "thread_local", "throw",        "true",          "try",
                                "typedef",      "typeid",       "typename",      "union",
                                "unsigned",     "using",        "virtual",       "void",
                                "volatile",     "wchar_t",      "while",         "xor",
                                "xor_eq"};
  return words;
}

const WordSet &pythonWords() {
  // Case matters here: "True" is found in this table, while "true" is reserved through the C++
  // one.
  static const WordSet words = {"False",   "None",     "True",     "and",    "as",   "assert", "break",
                                "class",   "continue", "def",      "del",    "elif", "else",   "except",
                                "finally", "for",      "from",     "global", "if",   "import", "in",
                                "is",      "lambda",   "nonlocal", "not",    "or",   "pass",   "raise",
                                "return",  "try",      "while",    "with",   "yield"};
  return words;
}

const WordSet &tavikWords() {
  static const WordSet words = {"type",           "representation", "description", "hash",
                                "type_structure", "copy",           "set",         "at"};
  return words;
}

const WordSet &integerWords() {
  // Taken from the Lexicon constants rather than spelled out, so the table follows a change to any
  // of those names.
  static const WordSet words = {Lexicon::UInt8, Lexicon::UInt16, Lexicon::UInt32, Lexicon::UInt64,
                                Lexicon::Int8,  Lexicon::Int16,  Lexicon::Int32,  Lexicon::Int64};
  return words;
}

const WordSet &keyWords() {
  static const WordSet words = {Lexicon::Concept, Lexicon::Club, Lexicon::AnyConcept};
  return words;
}
} // namespace

bool Lexicon::isReserved(const std::string &word) {
  // One match is enough, and the tables are tried in turn: "class" stops at the first, "lambda" at
  // the second, "hash" at the third.
  return isCppReserved(word) || isPythonReserved(word) || isTavikReserved(word);
}
bool Lexicon::isCppReserved(const std::string &word) { return cppWords().count(word) > 0; }
bool Lexicon::isPythonReserved(const std::string &word) { return pythonWords().count(word) > 0; }
bool Lexicon::isTavikReserved(const std::string &word) { return tavikWords().count(word) > 0; }

bool Lexicon::isVoid(const std::string &word) { return word == Void; }
bool Lexicon::isBoolean(const std::string &word) { return word == Bool; }
bool Lexicon::isInteger(const std::string &word) { return integerWords().count(word) > 0; }
bool Lexicon::isReal(const std::string &word) { return word == Float || word == Double; }
// Bool is not counted as numeric; isFixed is the test that adds it.
bool Lexicon::isNumeric(const std::string &word) { return isInteger(word) || isReal(word); }
bool Lexicon::isFixed(const std::string &word) { return isBoolean(word) || isNumeric(word); }
bool Lexicon::isBlobId(const std::string &word) { return word == BlobId; }
bool Lexicon::isCommitId(const std::string &word) { return word == CommitId; }
bool Lexicon::isUUId(const std::string &word) { return word == UUId; }
bool Lexicon::isString(const std::string &word) { return word == String; }
bool Lexicon::isBlob(const std::string &word) { return word == Blob; }

// A new primitive type must be added here or to a test this calls: a new integer name, put in
// integerWords, arrives through isInteger, isNumeric and isFixed. Any and the key words are not
// consulted; isAny and isKey answer for those.
bool Lexicon::isPrimitive(const std::string &word) {
  return isVoid(word) || isFixed(word) || isBlobId(word) || isCommitId(word) || isUUId(word) ||
         isString(word) || isBlob(word);
}

bool Lexicon::isAny(const std::string &word) { return word == Any; }
bool Lexicon::isAnyConcept(const std::string &word) { return word == AnyConcept; }
// AnyConcept is in this table too, so a word that passes isAnyConcept also passes isKey. Code that
// treats the two differently must test isAnyConcept first.
bool Lexicon::isKey(const std::string &word) { return keyWords().count(word) > 0; }

} // namespace Tavik
