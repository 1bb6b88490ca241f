/*
 * Writes a KQM model as KQM source text and refuses, with an error, what its checks find the
 * reader would reject or change. renderBegin first takes stock of the model: which names are
 * defined twice, and in which namespace a membership goes. Each definition is then checked in
 * full, its types and literals built as strings, before its first line enters the stream, so a
 * refused definition leaves no partial text. Written types, namespace names, use graphs and byte
 * counts carry over between calls, which ties a renderer to one text. renderNameSpaceEnd must
 * follow a namespace's definitions, because it also writes memberships that renderClub put off.
 */
#include "Tavik_KQMDefinitionsRendererText.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsInspector.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_Lexicon.h"
#include "Tavik_NumericParser.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StringHelper.h"
#include "Tavik_Type.h"
#include "Tavik_TypeReader.h"
#include "Tavik_ValueDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace Tavik {

// The errors raised below carry this name, which tells a refusal of the text renderer from one of
// the HTML renderer.
const std::string KQMDefinitionsRendererText::Component = "Tavik.KQMDefinitionsRendererText";

namespace {
// Whether a number text the reader takes keeps its value through the normal
// form the reader gives it.
bool keepsItsDigits(const std::string &text, KQMLiteralDomain domain) {
  // The text is parsed, brought to its normal form and parsed again, and the two numbers are
  // compared by their bytes, because == would take -0 for 0. With 6 digits kept, 0.1 comes back as
  // itself, while 0.1234567 comes back as 0.123457, which is another float, and gives false. A
  // text that cannot be parsed gives false too.
  if (domain == KQMLiteralDomain::Float) {
    const auto number = NumericParser::tryParseFloat(text);
    const auto normal = KQMLiteralValue::schemaFloatTextOf(text);
    const auto back = normal ? NumericParser::tryParseFloat(*normal) : std::nullopt;
    return number && back && std::memcmp(&*back, &*number, sizeof(float)) == 0;
  }
  // The double's normal form is made from the number and not from its text, so the text has to be
  // parsed before it.
  const auto number = NumericParser::tryParseDouble(text);
  if (!number)
    return false;
  const auto back = NumericParser::tryParseDouble(KQMLiteralValue::schemaDoubleText(*number));
  return back && std::memcmp(&*back, &*number, sizeof(double)) == 0;
}

// The words that the grammar reads as keywords wherever a name may stand.
bool kqmTextIsKeyword(const std::string &word) {
  // Built on the first call and kept. Lexicon::Isa is not listed: a type called is remains a valid
  // name, and _referenceText deals with the one place where it would be misread.
  static const std::set<std::string> words = {Lexicon::Namespace,
                                              Lexicon::Concept,
                                              Lexicon::Club,
                                              Lexicon::Membership,
                                              Lexicon::Enumeration,
                                              Lexicon::Structure,
                                              Lexicon::FunctionPool,
                                              Lexicon::AttachmentFunctionPool,
                                              Lexicon::Mutable,
                                              "true",
                                              "false"};
  return words.count(word) > 0;
}

// Compares ASCII ranges instead of asking the C library, whose answer depends on the locale. The
// bytes of an accented UTF-8 letter are therefore no letters here.
bool kqmTextIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The grammar's identifier: an ASCII letter, then letters, digits and '_'.
bool kqmTextIsIdentifier(const std::string &word) {
  // The first character has the stricter rule: a_1 passes, while _a and 1a fail here, and so does
  // an empty word.
  if (word.empty() || !kqmTextIsLetter(word[0])) {
    return false;
  }
  // The loop looks at the first character again, which is harmless, since a letter passes this
  // wider test as well.
  for (char c : word) {
    if (!kqmTextIsLetter(c) && !(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return true;
}

// A field, case, function or parameter name may carry one qualification, as
// the grammar's identifier does.
bool kqmTextIsQualifiedIdentifier(const std::string &word) {
  // Splits at the first pair of colons and holds both halves to the simple rule. A::b passes.
  // A::b::c leaves b::c as its second half, which fails on its colons, so one qualification is the
  // most a name can have. A:: fails on its empty half.
  const size_t colons = word.find("::");
  if (colons == std::string::npos)
    return kqmTextIsIdentifier(word);
  return kqmTextIsIdentifier(word.substr(0, colons)) && kqmTextIsIdentifier(word.substr(colons + 2));
}

// The grammar's NUMBER for an integer: '-'? (0 | [1-9][0-9]*).
bool kqmTextIsInteger(const std::string &text) {
  // A minus moves the start of the digits by one. A lone 0 is allowed, but a 0 with more behind it
  // is not: -12, 0 and -0 pass, while 007, +5, an empty text and a lone minus fail.
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (start >= text.size() || (text[start] == '0' && text.size() > start + 1))
    return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  return true;
}

bool kqmTextIsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Why the text cannot stand between the quotes of a string or docstring as it
// is, or nothing when it can. The reader keeps escape sequences as written, so
// a text reads back unchanged exactly when it already is a string's body.
std::string kqmTextQuotedFault(const std::string &text) {
  // With well-formed UTF-8 settled first, the loop may go byte by byte: a quote or backslash is
  // ASCII, and such a byte does not occur inside a longer UTF-8 sequence.
  if (StringHelper::firstIllFormedUtf8Byte(text) != std::string::npos) {
    return "it is not UTF-8";
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') {
      return "it holds a NUL byte";
    }
    if (c == '"') {
      return "it holds a double quote, which only an escape can write, and escapes read back as written";
    }
    if (c != '\\') {
      continue;
    }
    // What follows the backslash decides whether it begins an escape. At the end of the text a NUL
    // takes the place of the missing character, and it matches none of the forms below.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // The escaped character is stepped over, so that it is not judged by itself. Otherwise the
    // quote of an escaped quote would be refused as a bare one, and the second of two backslashes
    // would be read as the start of another escape.
    if (next != '\0' && std::string("\"/\\bfnrt").find(next) != std::string::npos) {
      ++i;
      continue;
    }
    if (next == 'u' && i + 5 < text.size() && kqmTextIsHex(text[i + 2]) && kqmTextIsHex(text[i + 3]) &&
        kqmTextIsHex(text[i + 4]) && kqmTextIsHex(text[i + 5])) {
      i += 5;
      continue;
    }
    return i + 1 == text.size() ? "it ends with a backslash" : "a backslash in it begins no escape sequence";
  }
  return std::string();
}

// The text of a braced UUID literal without its braces: 8-4-4-4-12 hex digits.
bool kqmTextIsUUId(const std::string &text) {
  // 32 digits and 4 dashes make 36 characters, so the length settles the size of the last group
  // before the loop looks at a character.
  if (text.size() != 36)
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // The dashes stand after 8, 12, 16 and 20 digits, which puts them at the indexes 8, 13, 18 and
    // 23. In the other places a hex digit of either case is accepted.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !kqmTextIsHex(text[i]))
      return false;
  }
  return true;
}

// Takes off nested optionals as well: an optional of an optional of T gives T. A null type comes
// back as null, because the cast of a null pointer ends the loop.
const KQMType *kqmTextWithoutOptional(const KQMType *type) {
  while (const auto *optional = dynamic_cast<const KQMTypeOptional *>(type))
    type = optional->elementType.get();
  return type;
}

// Whether values of the type have no literal: the model holds their defaults
// as none.
bool kqmTextHoldsNoValue(const KQMType *type) {
  // Keys and variants have no literal whatever they are made of, so their element types are not
  // looked at.
  if (dynamic_cast<const KQMTypeKey *>(type) || dynamic_cast<const KQMTypeVariant *>(type))
    return true;
  const auto *reference = dynamic_cast<const KQMTypeReference *>(type);
  if (reference == nullptr)
    return false;
  if (reference->domain == KQMTypeReferenceDomain::Any)
    return true;
  // A primitive is judged by its name. The domain test beside it keeps a user type that happens to
  // share such a name from being taken for the built-in one.
  const std::string &name = reference->typeName.name();
  return reference->domain == KQMTypeReferenceDomain::Primitive &&
         (Lexicon::isVoid(name) || Lexicon::isBlob(name) || Lexicon::isBlobId(name) ||
          Lexicon::isCommitId(name));
}

// Why a none cannot stand as a list member of the type (null: a type the
// renderer does not follow, the fields of a structure).
std::string kqmTextNoneInListReason(const KQMType *type) {
  // Without a type the reason cannot tell an empty optional from a value that has no literal, so
  // it names both possibilities.
  if (type == nullptr)
    return "KQM has no literal inside a list for an empty optional, nor for a value of key, blob, blob_id, "
           "commit_id, void, any or variant type, which the model holds as none";
  // held differs from type exactly when an optional was taken off. That gives the order of the
  // tests below: an optional of blob can be empty or hold a blob, and neither has a literal; an
  // optional of a number can only be empty; a plain blob has no optional to speak of.
  const KQMType *held = kqmTextWithoutOptional(type);
  if (held != type && kqmTextHoldsNoValue(held))
    return "KQM has no literal inside a list for an empty " + type->representation() +
           ", nor for a value of type " + held->representation();
  if (held != type)
    return "KQM has no literal for an empty optional inside a list";
  if (kqmTextHoldsNoValue(type))
    return "KQM text holds no value of type " + type->representation();
  return "a list member of type " + type->representation() + " has no literal";
}

// The type of a list literal's member: frames follow the field's type into
// its lists; a map's pairs and a mat's columns are lists of their own.
struct KQMTextListType {
  // A null type marks a position whose type is not known. MapPair and MatColumn say that the
  // literal at hand is one level further in than the type tells: type is then still the whole map
  // or mat.
  const KQMType *type = nullptr;
  enum class Shape { Whole, MapPair, MatColumn } shape = Shape::Whole;
};

// Gives the type of the member at index of a list whose own type is known. For a map of K to V the
// outer list's members are {map, MapPair}; inside such a pair, index 0 gives K and index 1 gives
// V. A mat takes two steps in the same manner, first to a column and then to its element.
KQMTextListType kqmTextMemberType(const KQMTextListType &list, size_t index) {
  using Shape = KQMTextListType::Shape;
  // The static casts rest on how the shapes are made: MapPair and MatColumn are set further down,
  // right after the dynamic cast to the map or mat has succeeded.
  if (list.shape == Shape::MapPair) {
    const auto *map = static_cast<const KQMTypeMap *>(list.type);
    return {index == 0 ? map->keyType.get() : index == 1 ? map->elementType.get() : nullptr};
  }
  if (list.shape == Shape::MatColumn)
    return {static_cast<const KQMTypeMat *>(list.type)->elementType.get()};
  // A list given for an optional describes the value that it holds, so the optional is taken off
  // before the kind of list is determined.
  const KQMType *type = kqmTextWithoutOptional(list.type);
  if (const auto *vec = dynamic_cast<const KQMTypeVec *>(type))
    return {vec->elementType.get()};
  if (const auto *mat = dynamic_cast<const KQMTypeMat *>(type))
    return {mat, Shape::MatColumn};
  // Members of a tuple have their own types, picked by index. An index past the last member gives
  // a null type instead of reading beyond the vector.
  if (const auto *tuple = dynamic_cast<const KQMTypeTuple *>(type))
    return {index < tuple->types.size() ? tuple->types[index].get() : nullptr};
  if (const auto *vector = dynamic_cast<const KQMTypeVector *>(type))
    return {vector->elementType.get()};
  if (const auto *set = dynamic_cast<const KQMTypeSet *>(type))
    return {set->elementType.get()};
  if (const auto *xarray = dynamic_cast<const KQMTypeXArray *>(type))
    return {xarray->elementType.get()};
  if (const auto *map = dynamic_cast<const KQMTypeMap *>(type))
    return {map, Shape::MapPair};
  // A type that takes no list, or a null one, ends here. The null type is passed on to the members
  // of nested lists.
  return {};
}

// The kind of a reference, with its article.
std::string kqmTextKindWord(KQMTypeReferenceDomain domain) {
  // The kinds of definition consist of an article, a space and the word, and _checkUnique relies
  // on that: it cuts at the first space to get the word alone.
  switch (domain) {
  case KQMTypeReferenceDomain::Concept: return "a " + Lexicon::Concept;
  case KQMTypeReferenceDomain::Club: return "a " + Lexicon::Club;
  case KQMTypeReferenceDomain::Enumeration: return "an " + Lexicon::Enumeration;
  case KQMTypeReferenceDomain::Structure: return "a " + Lexicon::Structure;
  case KQMTypeReferenceDomain::Primitive: return "a primitive";
  case KQMTypeReferenceDomain::Any: return Lexicon::Any;
  case KQMTypeReferenceDomain::AnyConcept: return Lexicon::AnyConcept;
  }
  return "a type";
}

// A bare name that the reader takes for something other than a user type:
// the built-in types.
bool kqmTextIsBuiltinName(const std::string &name) {
  // _referenceText asks this before it writes a user type by its bare name, since such a name
  // would be read as the built-in type.
  return Lexicon::isPrimitive(name) || Lexicon::isAny(name) || Lexicon::isAnyConcept(name);
}

// A field whose literal pointer is null and one whose literal has the domain None both count as
// having no default.
bool kqmTextIsNone(const KQMLiteral *literal) {
  const auto *value = dynamic_cast<const KQMLiteralValue *>(literal);
  return literal == nullptr || (value != nullptr && value->domain == KQMLiteralDomain::None);
}

// An empty list as the default of a vector, set, map or xarray field is its
// type's default: KQM has no empty list, and no default reads back as it.
bool kqmTextIsEmptyCollection(const KQMStructureField &field) {
  // The field's type is taken as it stands, optionals included. An empty list on an optional of a
  // vector is therefore not recognised here, and _literalText refuses it, as it does an empty list
  // on a tuple or vec.
  const auto *list = dynamic_cast<const KQMLiteralList *>(field.defaultValue.get());
  const KQMType *type = field.type.get();
  return list != nullptr && list->members.empty() &&
         (dynamic_cast<const KQMTypeVector *>(type) || dynamic_cast<const KQMTypeSet *>(type) ||
          dynamic_cast<const KQMTypeMap *>(type) || dynamic_cast<const KQMTypeXArray *>(type));
}

// The width of one element of a vec or mat, by the numeric type it names.
uint64_t kqmTextElementWidth(const KQMTypeReference *element) {
  // A missing element gives an empty name. This, like the names not listed below, ends with 8
  // bytes.
  const std::string name = element != nullptr ? element->typeName.name() : std::string();
  if (name == Lexicon::UInt8 || name == Lexicon::Int8)
    return 1;
  if (name == Lexicon::UInt16 || name == Lexicon::Int16)
    return 2;
  if (name == Lexicon::UInt32 || name == Lexicon::Int32 || name == Lexicon::Float)
    return 4;
  return 8;
}

// Whether a field's default is written: a none, or an empty list that stands
// for its collection's default, is written as no default.
bool kqmTextWritesDefault(const KQMStructureField &field) {
  // renderStructure makes the same pair of tests when it writes the field, and the byte counts are
  // built on this function. The two have to stay in step, or the counts would describe other
  // defaults than the text has.
  return !kqmTextIsNone(field.defaultValue.get()) && !kqmTextIsEmptyCollection(field);
}

// Calls f on each reference that the type is made of, as the reader relates
// namespaces: through tuples, variants, optionals and collections, never into
// a key, vec or mat.
template <class F> void kqmTextMadeOf(const KQMType *type, F &&f) {
  // Uses a stack of its own in place of recursion, so a deeply nested type costs heap memory and
  // not call depth.
  std::vector<const KQMType *> pending{type};
  while (!pending.empty()) {
    const KQMType *current = pending.back();
    pending.pop_back();
    if (current == nullptr)
      continue;
    if (const auto *reference = dynamic_cast<const KQMTypeReference *>(current)) {
      // Called once for each occurrence, so a tuple that has the same structure twice reports it
      // twice. Callers that gather uses have to cope with repeats.
      f(*reference);
    } else if (const auto *tuple = dynamic_cast<const KQMTypeTuple *>(current)) {
      // Pushed from the last member to the first, so that they come off the stack from left to
      // right and f sees the references in the order of the text.
      for (auto it = tuple->types.rbegin(); it != tuple->types.rend(); ++it)
        pending.push_back(it->get());
    } else if (const auto *variant = dynamic_cast<const KQMTypeVariant *>(current)) {
      for (auto it = variant->types.rbegin(); it != variant->types.rend(); ++it)
        pending.push_back(it->get());
    } else if (const auto *optional = dynamic_cast<const KQMTypeOptional *>(current)) {
      pending.push_back(optional->elementType.get());
    } else if (const auto *vector = dynamic_cast<const KQMTypeVector *>(current)) {
      pending.push_back(vector->elementType.get());
    } else if (const auto *set = dynamic_cast<const KQMTypeSet *>(current)) {
      pending.push_back(set->elementType.get());
    } else if (const auto *xarray = dynamic_cast<const KQMTypeXArray *>(current)) {
      pending.push_back(xarray->elementType.get());
    } else if (const auto *map = dynamic_cast<const KQMTypeMap *>(current)) {
      // The key type is pushed last and so visited first, as it comes first in the map's text.
      pending.push_back(map->elementType.get());
      pending.push_back(map->keyType.get());
    }
  }
}

// Whether a reference ties its user's namespace to another: a user type of
// another namespace (built-in types are written bare, in none).
bool kqmTextTiesNameSpace(const KQMTypeReference &reference, const NameSpace &own) {
  // Built-in types and types of the global namespace tie nothing. With own A, a field of type B::s
  // gives true, and one of type A::s or a primitive gives false.
  const NameSpace &other = reference.typeName.nameSpace();
  const KQMTypeReferenceDomain domain = reference.domain;
  const bool userType = domain == KQMTypeReferenceDomain::Concept || domain == KQMTypeReferenceDomain::Club ||
                        domain == KQMTypeReferenceDomain::Enumeration ||
                        domain == KQMTypeReferenceDomain::Structure;
  return userType && !other.isGlobal() && other != own;
}
} // namespace

KQMDefinitionsRendererText::KQMDefinitionsRendererText(
    Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration)
    : _configuration(std::move(configuration)) {}

std::shared_ptr<KQMDefinitionsRendererText>
KQMDefinitionsRendererText::make(std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration) {
  // Tested once here, as the flags are later read through _configuration without another look at
  // the pointer.
  if (!configuration)
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  return std::make_shared<KQMDefinitionsRendererText>(Token(), std::move(configuration));
}

// Puts the quotes around the text as it is. Callers pass the text through _checkText or
// _checkDocumentation first, so that nothing in it ends the quotes early.
std::string KQMDefinitionsRendererText::_docString(const std::string &text) {
  return "\"\"\"" + text + "\"\"\"";
}

// Returns the number in a form that the grammar accepts and that reads back as the same value, or
// throws. The steps build on each other: digits are replaced if a float needs it, the exponent is
// trimmed, the form is scanned, and then range and precision are tested, each with its own reason.
std::string KQMDefinitionsRendererText::_realText(const std::string &text, KQMLiteralDomain domain,
                                                  const std::string &fieldName,
                                                  const std::string &definition) {
  // Other digits of the same float may be the ones the reader keeps: the
  // largest float written with the digits of its double value (as a model
  // holds it) reads as a smaller one, with its own shortest digits as itself.
  std::string out = text;
  // The shortest digits are tried only when the given ones do not survive, and they are taken only
  // if they do survive themselves. Otherwise out keeps the given text, and the checks further down
  // word the refusal.
  if (domain == KQMLiteralDomain::Float && !keepsItsDigits(out, domain))
    if (const auto number = NumericParser::tryParseFloat(out); number && std::isfinite(*number))
      if (std::string shortest = StringHelper::strShortest(*number); keepsItsDigits(shortest, domain))
        out = std::move(shortest);
  // Streams write exponents with two digits at least (1e-07), where the
  // grammar's exponent is an integer without leading zeros.
  const size_t e = out.find_first_of("eE");
  // In 1e-07 the digits begin at index 3, after the sign. first moves over the 0 to the 7, and
  // erasing one character leaves 1e-7.
  if (e != std::string::npos) {
    size_t digits = e + 1;
    if (digits < out.size() && (out[digits] == '+' || out[digits] == '-'))
      ++digits;
    size_t first = digits;
    // The bound first + 1 leaves the last digit in place even if it is a 0, so 1e+00 becomes 1e+0
    // and not an exponent without digits.
    while (first + 1 < out.size() && out[first] == '0')
      ++first;
    out.erase(digits, first - digits);
  }
  // '-'? INT ('.' [0-9]+)? ([Ee] [+-]? INT)?, INT being 0 or digits without a leading 0.
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // i is shared by the scan below and the integer lambda. A part that matches moves it on, and the
  // number is good if it stands at the end of the text when the scan is over.
  size_t i = 0;
  const auto integer = [&]() {
    if (i >= out.size() || !isDigit(out[i]))
      return false;
    // After a leading 0 the integer is complete. In 01 the scan therefore stops with i at 1 of 2
    // characters, and the test of the end refuses it.
    if (out[i++] == '0')
      return true;
    while (i < out.size() && isDigit(out[i]))
      ++i;
    return true;
  };
  bool number = true;
  if (i < out.size() && out[i] == '-')
    ++i;
  number = integer();
  if (number && i < out.size() && out[i] == '.') {
    const size_t fraction = ++i;
    while (i < out.size() && isDigit(out[i]))
      ++i;
    // A point needs at least one digit behind it, so 1.5 passes and a bare 1. fails.
    number = i > fraction;
  }
  if (number && i < out.size() && (out[i] == 'e' || out[i] == 'E')) {
    ++i;
    if (i < out.size() && (out[i] == '+' || out[i] == '-'))
      ++i;
    number = integer();
  }
  // Names for infinity or NaN fail the scan like other text that is no number. The text is parsed
  // once more here just to choose between the two reasons in the error.
  if (!number || i != out.size()) {
    const auto parsed = NumericParser::tryParseDouble(text);
    const bool notFinite = (parsed && !std::isfinite(*parsed)) || KQMLiteralValue::nanDouble(text);
    throw KQMErrors::unwritableLiteral(Component, "renderStructure", text, fieldName, definition,
                                       notFinite ? "KQM text writes finite numbers only"
                                                 : "it is not a number as KQM text writes one");
  }
  // The reader refuses a float past the largest float.
  const bool readable = domain == KQMLiteralDomain::Float ? NumericParser::tryParseFloat(out).has_value()
                                                          : NumericParser::tryParseDouble(out).has_value();
  // A text can have the right form and still be past the range of its type. This is tested before
  // the digits, because keepsItsDigits also gives false for an unreadable number and the error
  // would then blame the precision.
  if (!readable)
    throw KQMErrors::unwritableLiteral(Component, "renderStructure", text, fieldName, definition,
                                       "the reader refuses the number as out of range");
  // The reader keeps a number with the significant digits of its normal form
  // (6 for a float, 15 for a double), so that one source gives one registry
  // everywhere: a number that those digits do not give back has no form.
  if (!keepsItsDigits(out, domain))
    throw KQMErrors::unwritableLiteral(Component, "renderStructure", text, fieldName, definition,
                                       domain == KQMLiteralDomain::Float
                                           ? "the reader keeps 6 significant digits of a float"
                                           : "the reader keeps 15 significant digits of a double");
  return out;
}

// Writes a literal and the lists in it with a loop and a stack of open lists. For {1, {2, 3}} the
// stack grows to two frames, and each brace closes as its frame is popped. The type is followed
// alongside, because the refusal of a none is worded by the type at its position.
std::string KQMDefinitionsRendererText::_literalText(const KQMLiteral &literal, const KQMType *type,
                                                     const std::string &fieldName,
                                                     const std::string &definition) {
  // One open list: the literal, the index of its next member and the type that the list as a whole
  // has.
  struct Frame {
    const KQMLiteralList *list;
    size_t next;
    KQMTextListType type;
  };
  // Makes the error without throwing it, so that the throw stays visible at each place that
  // refuses.
  const auto refuse = [&](const std::string &piece, const std::string &reason) {
    return KQMErrors::unwritableLiteral(Component, "renderStructure", piece, fieldName, definition, reason);
  };
  std::string out;
  std::vector<Frame> stack;
  const KQMLiteral *current = &literal;
  KQMTextListType currentType{type};
  // A pass does up to two things: it writes the literal in current, if there is one, and then
  // steps on in the innermost open list, which gives the next literal or closes the list.
  for (;;) {
    if (current != nullptr) {
      if (const auto *list = dynamic_cast<const KQMLiteralList *>(current)) {
        if (list->members.empty())
          throw refuse("{}", "KQM has no empty list; a list holds one literal at least");
        // The size before the push is the number of lists already open, so MaxDepth lists may be
        // nested and the next one is refused.
        if (stack.size() >= StreamReadingHelper::MaxDepth)
          throw refuse("{...}", "its lists nest deeper than the reader accepts");
        out += "{";
        stack.push_back({list, 0, currentType});
      } else if (const auto *value = dynamic_cast<const KQMLiteralValue *>(current)) {
        // Number, boolean and case texts are checked against the grammar before they are added,
        // since the model holds them as plain strings and nothing up to this point has looked at
        // their form.
        const std::string &text = value->value;
        switch (value->domain) {
        case KQMLiteralDomain::Float:
        case KQMLiteralDomain::Double: out += _realText(text, value->domain, fieldName, definition); break;
        // renderStructure does not call this for a field whose default is none, so a none found
        // here is the member of a list, and currentType is the type at that place in it.
        case KQMLiteralDomain::None: throw refuse("nil", kqmTextNoneInListReason(currentType.type));
        case KQMLiteralDomain::Boolean:
          if (text != "true" && text != "false")
            throw refuse(text, "a boolean is written true or false");
          out += text;
          break;
        case KQMLiteralDomain::Integer:
          if (!kqmTextIsInteger(text))
            throw refuse(text, "an integer is written in decimal digits without a sign or leading zeros, "
                               "negative ones after a '-'");
          out += text;
          break;
        case KQMLiteralDomain::String:
          // The check looks at the bare text, while representation() supplies the written form.
          // The error shows that form too, so the message matches what the text would have held.
          if (const std::string fault = kqmTextQuotedFault(text); !fault.empty())
            throw refuse(current->representation(), fault);
          out += current->representation();
          break;
        case KQMLiteralDomain::UUId:
          if (!kqmTextIsUUId(text))
            throw refuse(current->representation(), "a uuid is written as 8-4-4-4-12 hexadecimal digits");
          out += current->representation();
          break;
        case KQMLiteralDomain::EnumerationCase:
          if (!kqmTextIsIdentifier(text))
            throw refuse(
                current->representation(),
                "a case is written as a dot and a simple name: a letter, then letters, digits and '_'");
          out += current->representation();
          break;
        default: throw KQMErrors::unhandledLiteral(Component, "renderStructure", fieldName);
        }
      } else {
        throw KQMErrors::unhandledLiteral(Component, "renderStructure", fieldName);
      }
      // Cleared so that the next step takes a member from the stack and does not write the same
      // literal again.
      current = nullptr;
    }
    // With no list open the literal is complete: either it was a single value, or its outermost
    // list was closed in the pass before.
    if (stack.empty())
      return out;
    // The reference holds for the rest of this pass alone. A push in the next pass may move the
    // frames, which is why it is taken anew each time.
    Frame &top = stack.back();
    if (top.next < top.list->members.size()) {
      if (top.next > 0)
        out += ", ";
      // Has to come before the next line, which moves top.next on: both must speak of the same
      // member.
      currentType = kqmTextMemberType(top.type, top.next);
      current = top.list->members[top.next++].get();
      if (current == nullptr)
        throw KQMErrors::unhandledLiteral(Component, "renderStructure", fieldName);
    } else {
      out += "}";
      stack.pop_back();
    }
  }
}

// Holds a name to the rule of its place. Definitions and attachments need a simple identifier, and
// the other kinds may carry one qualification. Fields and functions are also tested with
// isReserved, definitions and parameters with isCppReserved, while attachments, cases and members
// have no test for reserved words.
void KQMDefinitionsRendererText::_checkName(const std::string &operation, const std::string &kind,
                                            const std::string &definition, const std::string &what,
                                            const std::string &name, NameRule rule) {
  const bool qualified = rule != NameRule::Attachment && rule != NameRule::Definition;
  std::string fault;
  // The tests form a chain, so that one fault is reported, the most basic first: a word that is no
  // identifier is not looked up among the keywords.
  if (!(qualified ? kqmTextIsQualifiedIdentifier(name) : kqmTextIsIdentifier(name)))
    fault = "is no identifier";
  else if (kqmTextIsKeyword(name))
    fault = "is a keyword of KQM";
  else if ((rule == NameRule::Field || rule == NameRule::Function)         ? Lexicon::isReserved(name)
           : (rule == NameRule::Definition || rule == NameRule::Parameter) ? Lexicon::isCppReserved(name)
                                                                           : false)
    fault = "is a reserved word";
  if (!fault.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                          what + " " + name + " " + fault);
}

// Keeps names and ids of namespaces paired one to one across the text. The first map finds an id
// that is new for a known name, and the second finds a name that is new for a known id.
void KQMDefinitionsRendererText::_checkNameSpace(const std::string &operation, const NameSpace &nameSpace) {
  _checkName(operation, Lexicon::Namespace, nameSpace.name, "its name", nameSpace.name, NameRule::Definition);
  const auto byName = _nameSpacesByName.find(nameSpace.name);
  if (byName != _nameSpacesByName.end() && byName->second.uuid != nameSpace.uuid)
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Namespace,
                                          nameSpace.name + " " + nameSpace.uuid.curlyBracedGuidString(),
                                          "its name is also the name of namespace " +
                                              byName->second.uuid.curlyBracedGuidString() +
                                              ", and KQM text knows a namespace by its name");
  // The lookup by NameSpace can meet an entry with another name, because the map keeps the name as
  // its value and compares it separately.
  const auto byId = _nameSpaceNames.find(nameSpace);
  if (byId != _nameSpaceNames.end() && byId->second != nameSpace.name)
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Namespace,
                                          nameSpace.name + " " + nameSpace.uuid.curlyBracedGuidString(),
                                          "its id is also the id of namespace " + byId->second +
                                              ", and KQM text gives each namespace one name");
  // Reached once nothing contradicts the pair. For a namespace seen before, both calls change
  // nothing, so a block may be opened again under the same name and id.
  _nameSpacesByName.emplace(nameSpace.name, nameSpace);
  _nameSpaceNames.emplace(nameSpace, nameSpace.name);
}

// Call this before the definitions. Without an inspector the plans stay empty, duplicate names go
// unnoticed here, and _referenceText accepts just the types already written.
void KQMDefinitionsRendererText::renderBegin(const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _inspector = inspector;
  _namesDefinedTwice.clear();
  _structureCounts.clear();
  if (!inspector)
    return;
  const KQMDefinitions &model = *inspector->definitions;
  // Remembers the kind under which a name came first. It is needed only if the name comes again,
  // and so it ends with this function.
  std::unordered_map<TypeName, KQMTypeReferenceDomain> first;
  first.reserve(model.concepts.size() + model.clubs.size() + model.enumerations.size() +
                model.structures.size());
  // Names that occur once stay out of _namesDefinedTwice. If a concept and a struct share the name
  // X, the second call finds the list empty, puts in the concept from first and then adds the
  // struct, so a list has two kinds or more.
  const auto know = [&](const TypeName &typeName, KQMTypeReferenceDomain domain) {
    const auto [at, inserted] = first.emplace(typeName, domain);
    if (inserted)
      return;
    auto &kinds = _namesDefinedTwice[typeName];
    if (kinds.empty())
      kinds.push_back(at->second);
    kinds.push_back(domain);
  };
  for (const auto &element : model.concepts)
    know(element->typeName, KQMTypeReferenceDomain::Concept);
  for (const auto &element : model.clubs)
    know(element->typeName, KQMTypeReferenceDomain::Club);
  for (const auto &element : model.enumerations)
    know(element->typeName, KQMTypeReferenceDomain::Enumeration);
  for (const auto &element : model.structures)
    know(element->typeName, KQMTypeReferenceDomain::Structure);
  // Has to be done before the first club is written, because the place of a membership depends on
  // what the concepts and structures of the whole model use.
  _planMemberships(model);
}

// Decides for each membership across namespaces whether it is written with the club, the usual
// case, or with the member. If concept B::x has a parent in A and also belongs to club A::c, then
// B already uses A; writing the membership in A would make A use B and close a circle, so it goes
// to B.
void KQMDefinitionsRendererText::_planMemberships(const KQMDefinitions &model) {
  _membershipPlaces.clear();
  // What every namespace uses apart from memberships, as the reader counts
  // it: parents and what fields are made of.
  std::unordered_map<NameSpace, std::unordered_set<NameSpace>> uses;
  // uses[own] holds the namespaces that own refers to. References inside one namespace and to
  // built-in types are left out.
  const auto tie = [&uses](const NameSpace &own, const KQMTypeReference &reference) {
    if (kqmTextTiesNameSpace(reference, own))
      uses[own].insert(reference.typeName.nameSpace());
  };
  // These uses cannot be moved, as a parent or field type is written where its definition stands.
  // They have to be known in full before the memberships are placed around them.
  for (const auto &concept_ : model.concepts)
    if (concept_ && concept_->parent)
      tie(concept_->typeName.nameSpace(), *concept_->parent);
  for (const auto &structure : model.structures) {
    if (!structure)
      continue;
    for (const auto &field : structure->fields)
      if (field)
        kqmTextMadeOf(field->type.get(), [&](const KQMTypeReference &reference) {
          tie(structure->typeName.nameSpace(), reference);
        });
  }
  // Follows uses from one namespace to another over any number of steps. The seen set lets the
  // search end even if the uses already hold a circle.
  const auto reaches = [&uses](const NameSpace &from, const NameSpace &to) {
    std::unordered_set<NameSpace> seen{from};
    std::vector<NameSpace> pending{from};
    while (!pending.empty()) {
      const NameSpace at = pending.back();
      pending.pop_back();
      const auto next = uses.find(at);
      if (next == uses.end())
        continue;
      for (const auto &other : next->second) {
        if (other == to)
          return true;
        if (seen.insert(other).second)
          pending.push_back(other);
      }
    }
    return false;
  };
  // Each membership ties its club's namespace and its member's one way: the
  // way that keeps the uses free of circles, which one of the two always does
  // while the other uses make none.
  for (const auto &club : model.clubs) {
    if (!club)
      continue;
    const NameSpace &clubSpace = club->typeName.nameSpace();
    for (const auto &member : club->members) {
      // Members of the club's own namespace need no plan. A member that is no concept is passed
      // over here, and renderClub refuses it.
      if (!member || member->domain != KQMTypeReferenceDomain::Concept ||
          !kqmTextTiesNameSpace(*member, clubSpace))
        continue;
      const NameSpace &memberSpace = member->typeName.nameSpace();
      // The club's namespace uses the member's already, so the membership can stand with the club
      // without adding a tie.
      if (uses[clubSpace].count(memberSpace))
        continue;
      // The member's side is taken if it uses the club's namespace directly, or if it reaches it
      // over others and the club's does not reach back. The direct test comes first, as it spares
      // the two searches.
      if (uses[memberSpace].count(clubSpace) ||
          (reaches(memberSpace, clubSpace) && !reaches(clubSpace, memberSpace))) {
        // A placed membership counts as a use at once, so the choice for the next one takes it
        // into account. The result therefore depends on the order of the clubs and their members.
        uses[memberSpace].insert(clubSpace);
        _membershipPlaces[club->typeName].emplace(member->typeName, memberSpace);
      } else {
        uses[clubSpace].insert(memberSpace);
      }
    }
  }
}

// Refuses a definition whose name the model gives to another one as well. It relies on what
// renderBegin found, so the first of the two is refused already and not just the second.
void KQMDefinitionsRendererText::_checkUnique(const std::string &operation, const std::string &kind,
                                              const std::string &definition, const TypeName &typeName,
                                              KQMTypeReferenceDomain domain) const {
  const auto twice = _namesDefinedTwice.find(typeName);
  if (twice == _namesDefinedTwice.end())
    return;
  // The other definition: the first of the name that is not this one.
  std::vector<KQMTypeReferenceDomain> others = twice->second;
  // Takes out one entry of the definition's own kind. For a concept and a struct of one name, the
  // concept is left with the struct; for two concepts, one concept remains.
  if (const auto self = std::find(others.begin(), others.end(), domain); self != others.end())
    others.erase(self);
  // The list had two entries at least and lost one at most, so there is a first one.
  const KQMTypeReferenceDomain other = others.front();
  const std::string word = kqmTextKindWord(other); // "a concept", "an enum"
  throw KQMErrors::unwritableDefinition(
      Component, operation, kind, definition,
      "its name is also the name of " +
          (other == domain ? "another " + word.substr(word.find(' ') + 1) : word) +
          " of its namespace in the model, and KQM gives each concept, club, enum and struct of a "
          "namespace a name of its own");
}

// Looks for a chain of uses that leads from to back to from, which a new use of to by from would
// close into a circle. If A uses B and B uses C, wayBack(C, A) gives the texts of those two uses
// in that order. No value means that there is no way.
template <class Key>
std::optional<std::vector<std::string>>
KQMDefinitionsRendererText::UseGraph<Key>::wayBack(const Key &from, const Key &to) const {
  // A thing that uses itself closes the circle with no step between. The empty list says so and
  // has to be told apart from no value; callers then print the new use alone.
  if (to == from)
    return std::vector<std::string>();
  // A way would have to end with some use of from. If nothing uses it, the search can be spared,
  // which is the common case when definitions are written before their users.
  if (used.count(from) == 0)
    return std::nullopt;
  // Breadth first from to: the shortest way back.
  std::unordered_map<Key, Key> cameFrom;
  // Serves both as the record of visited keys and as the path back. The start is its own origin,
  // so it is not entered a second time.
  cameFrom.emplace(to, to);
  std::deque<Key> queue{to};
  while (!queue.empty()) {
    const Key at = queue.front();
    queue.pop_front();
    const auto next = uses.find(at);
    if (next == uses.end())
      continue;
    for (const auto &entry : next->second) {
      // A key that was reached before was reached by a way at least as short, so the later one is
      // dropped.
      if (!cameFrom.emplace(entry.first, at).second)
        continue;
      if (!(entry.first == from)) {
        queue.push_back(entry.first);
        continue;
      }
      std::vector<std::string> way;
      // Walks from the end to the start over cameFrom and gathers the text of each step, hence the
      // reversal afterwards.
      for (Key step = from; !(step == to);) {
        const Key before = cameFrom.at(step);
        way.push_back(uses.at(before).at(step));
        step = before;
      }
      std::reverse(way.begin(), way.end());
      return way;
    }
  }
  return std::nullopt;
}

// Keeps the first text for a pair, so later uses of the same two do not replace what an error will
// quote. The used set is the index that lets wayBack give up early.
template <class Key>
void KQMDefinitionsRendererText::UseGraph<Key>::add(const Key &from, const Key &to, const std::string &use) {
  if (uses[from].emplace(to, use).second)
    used.insert(to);
}

// Checks all the uses of a definition before it records the first, so a refusal leaves the graph
// as it was. Testing them against the graph without each other is enough: they share the same
// start, own, and a way back to own ends there before it could take one of them.
void KQMDefinitionsRendererText::_addNameSpaceUses(const std::string &operation, const std::string &kind,
                                                   const std::string &definition, const NameSpace &own,
                                                   const std::vector<NameSpaceUse> &uses) {
  for (const auto &[other, use] : uses) {
    // A pair that is already known passed this test when it was added, and the graph has not come
    // to hold a circle since.
    const auto known = _nameSpaceUses.uses.find(own);
    if (known != _nameSpaceUses.uses.end() && known->second.count(other))
      continue;
    if (const auto back = _nameSpaceUses.wayBack(own, other))
      throw KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                            "its namespace " + own.name + " and the namespace " + other.name +
                                                " use each other, and KQM refuses namespaces that do (" +
                                                own.name + " is recursive with " + other.name + "): " + use +
                                                "; " + StringHelper::join(*back, "; "));
  }
  for (const auto &[other, use] : uses)
    _nameSpaceUses.add(own, other, use);
}

// Counts what a default of the type takes in place, with a stack in place of recursion. Each
// finished type leaves one entry in counts, and a tuple replaces those of its members by their
// sum. No value means that a structure in it holds itself.
std::optional<uint64_t> KQMDefinitionsRendererText::_typeBytes(const KQMType &type) {
  // After the members of a tuple, their sum; a variant holds its first member.
  struct Item {
    const KQMType *type;
    bool summed;
  };
  std::vector<Item> pending{{&type, false}};
  std::vector<std::optional<uint64_t>> counts;
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    const KQMType *current = item.type;
    if (const auto *tuple = dynamic_cast<const KQMTypeTuple *>(current)) {
      if (!item.summed) {
        // The tuple goes back on the stack below its members, marked as summed, so it comes up
        // again when their counts are ready. For a tuple of an int32 and a vec, the vec is counted
        // first, then the int32, and then the two entries are added.
        pending.push_back({current, true});
        for (const auto &member : tuple->types)
          pending.push_back({member.get(), false});
        continue;
      }
      // The last types.size() entries belong to this tuple, since each member left exactly one.
      // One member without a count leaves the whole sum without one.
      std::optional<uint64_t> sum = uint64_t{0};
      for (size_t i = counts.size() - tuple->types.size(); i < counts.size(); ++i)
        sum = sum && counts[i] ? std::optional<uint64_t>(Type::footprintSum(*sum, *counts[i])) : std::nullopt;
      counts.resize(counts.size() - tuple->types.size());
      // A tuple takes one slot at least, which also covers one that has no members.
      counts.push_back(sum ? std::max(*sum, Type::SlotBytes) : sum);
    } else if (const auto *variant = dynamic_cast<const KQMTypeVariant *>(current);
               variant && !variant->types.empty()) {
      // The variant is replaced by its first member, which leaves the one entry that the variant
      // itself owes. A variant without members goes on to the last branch and counts as a slot.
      pending.push_back({variant->types.front().get(), false});
    } else if (const auto *vec = dynamic_cast<const KQMTypeVec *>(current)) {
      counts.push_back(Type::footprintOf(vec->size, kqmTextElementWidth(vec->elementType.get())));
    } else if (const auto *mat = dynamic_cast<const KQMTypeMat *>(current)) {
      uint64_t elements = 0;
      // If columns times rows does not fit into 64 bits, the largest number stands for it. A
      // wrapped product could come out small and slip under the limit.
      if (__builtin_mul_overflow(mat->columns, mat->rows, &elements))
        elements = UINT64_MAX;
      counts.push_back(Type::footprintOf(elements, kqmTextElementWidth(mat->elementType.get())));
    } else if (const auto *reference = dynamic_cast<const KQMTypeReference *>(current);
               reference && reference->domain == KQMTypeReferenceDomain::Structure) {
      counts.push_back(_structureBytes(reference->typeName));
    } else {
      // An optional, a collection, a key, a scalar or any: one slot.
      counts.push_back(Type::SlotBytes);
    }
  }
  // The first item and what replaced it have left one entry in all.
  return counts.back();
}

// Adds up the fields of a structure. A field whose default is written counts as one slot whatever
// its type, and the others count with what their type's default takes. The result is one slot at
// least.
std::optional<uint64_t> KQMDefinitionsRendererText::_fieldsBytes(const KQMStructure &structure) {
  std::optional<uint64_t> sum = uint64_t{0};
  for (const auto &field : structure.fields) {
    const std::optional<uint64_t> count =
        !field || kqmTextWritesDefault(*field) || !field->type ? Type::SlotBytes : _typeBytes(*field->type);
    // Once a field has no count, the sum stays without one to the end of the loop.
    sum = sum && count ? std::optional<uint64_t>(Type::footprintSum(*sum, *count)) : std::nullopt;
  }
  return sum ? std::max(*sum, Type::SlotBytes) : sum;
}

// Gives the bytes of a structure's default, counting first the structures that it holds in place.
// The results are kept in _structureCounts, so a structure that many others hold is worked out
// once.
std::optional<uint64_t> KQMDefinitionsRendererText::_structureBytes(const TypeName &typeName) {
  if (const auto counted = _structureCounts.find(typeName); counted != _structureCounts.end())
    return counted->second;
  // One being counted holds itself in place: no count, as for the reader.
  if (_structuresCounting.count(typeName))
    return std::nullopt;
  const auto root = _inspector ? _inspector->queryStructure(typeName) : nullptr;
  // A structure that is not in the model counts as one slot. The same goes for each unwritten
  // structure if there is no inspector.
  if (!root)
    return Type::SlotBytes;
  // Each structure after the structures it holds in place, depth first with
  // a stack of its own: a chain of structures is as long as the model.
  struct Frame {
    std::shared_ptr<KQMStructure> structure;
    std::vector<TypeName> held;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  // Starts on a structure: gathers the structures that its fields hold in place, marks it as being
  // counted and puts it on the stack. The walk has to go into the same types as _typeBytes, tuples
  // in full and variants by their first member, or a structure would be needed there before it is
  // counted.
  const auto open = [&](std::shared_ptr<KQMStructure> structure) {
    Frame frame{std::move(structure), {}, 0};
    for (const auto &field : frame.structure->fields) {
      if (!field || kqmTextWritesDefault(*field))
        continue;
      std::vector<const KQMType *> pending{field->type.get()};
      while (!pending.empty()) {
        const KQMType *current = pending.back();
        pending.pop_back();
        if (const auto *tuple = dynamic_cast<const KQMTypeTuple *>(current)) {
          for (const auto &member : tuple->types)
            pending.push_back(member.get());
        } else if (const auto *variant = dynamic_cast<const KQMTypeVariant *>(current);
                   variant && !variant->types.empty()) {
          pending.push_back(variant->types.front().get());
        } else if (const auto *reference = dynamic_cast<const KQMTypeReference *>(current);
                   reference && reference->domain == KQMTypeReferenceDomain::Structure) {
          frame.held.push_back(reference->typeName);
        }
      }
    }
    // Read from the frame before the next line moves it away.
    _structuresCounting.insert(frame.structure->typeName);
    stack.push_back(std::move(frame));
  };
  open(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    // The index is moved on before open is called, because the push may move the frames and leave
    // top and held dangling. The loop then goes round and takes the top anew.
    if (top.next < top.held.size()) {
      const TypeName &held = top.held[top.next++];
      // A structure already counted needs no work, and one still open would lead round in a
      // circle, so neither is opened again.
      if (_structureCounts.count(held) == 0 && _structuresCounting.count(held) == 0)
        if (auto structure = _inspector->queryStructure(held))
          open(std::move(structure));
      continue;
    }
    // The structures that this one holds have been counted or are open further down the stack, so
    // the call back into this function returns at its first tests and does not start a second
    // walk.
    const std::optional<uint64_t> count = _fieldsBytes(*top.structure);
    // Copied, because popping the frame lets go of the structure that owns the name.
    const TypeName done = top.structure->typeName;
    stack.pop_back();
    _structuresCounting.erase(done);
    _structureCounts.emplace(done, count);
  }
  // The root was the first frame, so its count was stored last, when the stack became empty.
  return _structureCounts.at(typeName);
}

// An absent count is let through: it stands for a structure that holds itself, and renderStructure
// refuses that with a message of its own. A count equal to the limit still passes.
void KQMDefinitionsRendererText::_checkBytes(const std::optional<uint64_t> &bytes,
                                             const std::string &operation, const std::string &kind,
                                             const std::string &definition, const std::string &what) {
  if (bytes && *bytes > ValueDefaults::MaxBytes)
    throw KQMErrors::unwritableDefinition(
        Component, operation, kind, definition,
        what + " would hold " + std::to_string(*bytes) + " bytes in place, past the limit of " +
            std::to_string(ValueDefaults::MaxBytes) + " that the reader sets on a default");
}

// Makes the type known to _referenceText, which looks here before it asks the model. The first
// kind recorded for a name stays.
void KQMDefinitionsRendererText::_recordWritten(const TypeName &typeName, KQMTypeReferenceDomain domain) {
  _writtenTypes.emplace(typeName, domain);
}

// Gives the text of a reference after checking that it will be read as the type it stands for.
// Built-in types need just the right name. A user type has to be known, under the namespace name
// in use and as the kind that the reference claims, before its name is shortened according to
// mode.
std::string KQMDefinitionsRendererText::_referenceText(const KQMTypeReference &reference,
                                                       const TypeTextMode &mode, bool whole,
                                                       const std::string &operation, const std::string &kind,
                                                       const std::string &definition) const {
  const std::string &name = reference.typeName.name();
  const auto refuse = [&](const std::string &reason) {
    return KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                           "its type " + reference.representation() + " " + reason);
  };
  switch (reference.domain) {
  case KQMTypeReferenceDomain::Primitive:
    if (!Lexicon::isPrimitive(name))
      throw refuse("names no primitive type");
    // A built-in name is returned bare, with none of the checks of definition and namespace that
    // follow for user types.
    return name;
  case KQMTypeReferenceDomain::Any:
    if (!Lexicon::isAny(name))
      throw refuse("names any as " + name);
    return name;
  case KQMTypeReferenceDomain::AnyConcept:
    if (!Lexicon::isAnyConcept(name))
      throw refuse("names any_concept as " + name);
    return name;
  case KQMTypeReferenceDomain::Concept:
  case KQMTypeReferenceDomain::Club:
  case KQMTypeReferenceDomain::Enumeration:
  case KQMTypeReferenceDomain::Structure: break;
  default: throw refuse("is of no kind KQM knows");
  }
  // The reader resolves a name over the whole text: a type written before the
  // reference, or one of the model, which the driver writes too.
  std::optional<KQMTypeReferenceDomain> heldAs;
  std::string heldNameSpaceName;
  // What is written comes first. In that case heldNameSpaceName stays empty, and the test of the
  // namespace name leans on _nameSpaceNames alone.
  if (const auto written = _writtenTypes.find(reference.typeName); written != _writtenTypes.end()) {
    heldAs = written->second;
  } else if (_inspector) {
    // Returns the name as the model's definition spells it, not the one in the reference, so that
    // the two spellings of the namespace can be compared later.
    const auto find = [&](KQMTypeReferenceDomain domain) -> const TypeName * {
      switch (domain) {
      case KQMTypeReferenceDomain::Concept: {
        const auto found = _inspector->queryConcept(reference.typeName);
        return found ? &found->typeName : nullptr;
      }
      case KQMTypeReferenceDomain::Club: {
        const auto found = _inspector->queryClub(reference.typeName);
        return found ? &found->typeName : nullptr;
      }
      case KQMTypeReferenceDomain::Enumeration: {
        const auto found = _inspector->queryEnumeration(reference.typeName);
        return found ? &found->typeName : nullptr;
      }
      default: {
        const auto found = _inspector->queryStructure(reference.typeName);
        return found ? &found->typeName : nullptr;
      }
      }
    };
    // The kind that the reference claims is tried first, so it wins if the model has several
    // definitions of the name. The others are tried to tell in the error what the name really is.
    for (const auto domain : {reference.domain, KQMTypeReferenceDomain::Concept, KQMTypeReferenceDomain::Club,
                              KQMTypeReferenceDomain::Enumeration, KQMTypeReferenceDomain::Structure}) {
      if (const TypeName *found = find(domain)) {
        heldAs = domain;
        heldNameSpaceName = found->nameSpace().name;
        break;
      }
    }
  }
  if (!heldAs)
    throw refuse("names " + kqmTextKindWord(reference.domain) +
                 (_inspector ? " that the model does not hold" : " not written before it"));
  const NameSpace &own = reference.typeName.nameSpace();
  const auto nameSpaceName = _nameSpaceNames.find(own);
  // Two type names can be equal as keys and still spell their namespace differently. The text
  // would then mention a namespace name that it does not define, so both sources of the name are
  // compared.
  if (nameSpaceName != _nameSpaceNames.end() && nameSpaceName->second != own.name)
    throw refuse("calls its namespace " + own.name + ", which the model names " + nameSpaceName->second);
  if (!heldNameSpaceName.empty() && heldNameSpaceName != own.name)
    throw refuse("calls its namespace " + own.name + ", which the model names " + heldNameSpaceName);
  // A reference that claims a concept where the model has a struct would be read as the struct, so
  // the mismatch is refused here.
  if (*heldAs != reference.domain)
    throw refuse("names " + kqmTextKindWord(reference.domain) + ", but the model's " +
                 reference.representation() + " is " + kqmTextKindWord(*heldAs));
  // Three views: from inside a namespace, by the inspector's global view, or fully qualified if
  // mode is empty. The namespace takes precedence if both are set.
  std::string text = mode.nameSpace   ? reference.typeName.representationIn(*mode.nameSpace)
                     : mode.inspector ? mode.inspector->representation(reference.typeName)
                                      : reference.typeName.representation();
  // A bare name that reads as something else is written qualified.
  if (text == name && (kqmTextIsBuiltinName(name) || (whole && name == "is"))) {
    // representation() brings the namespace back. If the text is still the bare name, the type is
    // global and there is no other way to write it. The word is counts just for a reference that
    // is the whole type, not for one nested in another type.
    text = reference.typeName.representation();
    if (text == name)
      throw refuse("reads as the built-in type or keyword of its name, and a type of the global namespace "
                   "has no qualified name");
  }
  return text;
}

// Writes a type with a stack that mixes finished pieces of text with types still to be written. A
// map of K to V pushes its five pieces from last to first, and they come off as the keyword with
// <, then K, a comma, V and >. K and V may unfold into pieces of their own on the way.
std::string KQMDefinitionsRendererText::_typeText(const KQMType &type, const TypeTextMode &mode,
                                                  const std::string &operation, const std::string &kind,
                                                  const std::string &definition) const {
  const auto refuse = [&](const KQMType &part, const std::string &reason) {
    return KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                           "its type " + part.representation() + " " + reason);
  };
  // Pieces of text and types still to write, the next on top.
  struct Item {
    // A null type marks a piece of text; otherwise the text is empty and the type is still to be
    // unfolded.
    const KQMType *type;
    std::string text;
  };
  std::vector<Item> stack = {{&type, {}}};
  std::string out;
  // Pushed in reverse. For the members A and B the order is >, B, the comma, A and the keyword, so
  // they come off as keyword<A, B>.
  const auto list = [&stack](const std::string &keyword, const std::vector<KQMTypePtr> &types) {
    stack.push_back({nullptr, ">"});
    for (size_t i = types.size(); i-- > 0;) {
      stack.push_back({types[i].get(), {}});
      if (i > 0)
        stack.push_back({nullptr, ", "});
    }
    stack.push_back({nullptr, keyword + "<"});
  };
  // The form for types with one element, in the same reversed order.
  const auto one = [&stack](const std::string &keyword, const KQMType *element) {
    stack.push_back({nullptr, ">"});
    stack.push_back({element, {}});
    stack.push_back({nullptr, keyword + "<"});
  };
  while (!stack.empty()) {
    // Moved out before the pop, because the branches below push new items into the place that it
    // held.
    const Item item = std::move(stack.back());
    stack.pop_back();
    const KQMType *current = item.type;
    if (current == nullptr) {
      out += item.text;
      continue;
    }
    if (const auto *reference = dynamic_cast<const KQMTypeReference *>(current)) {
      // The reference counts as whole if it is the very type the caller passed in. One that came
      // out of a tuple or collection stands between angle brackets.
      out += _referenceText(*reference, mode, current == &type, operation, kind, definition);
    } else if (const auto *vec = dynamic_cast<const KQMTypeVec *>(current)) {
      if (vec->size == 0)
        throw refuse(*vec, "has no elements, and KQM sizes are positive");
      if (vec->size > TypeReader::MaxDimension)
        throw refuse(*vec, "holds more elements than a vec may hold (" +
                               std::to_string(TypeReader::MaxDimension) + ")");
      // The size is part of the closing piece, so a vec of 3 floats unfolds into three pieces: the
      // keyword, the float and the ending with 3.
      stack.push_back({nullptr, ", " + std::to_string(vec->size) + ">"});
      stack.push_back({vec->elementType.get(), {}});
      stack.push_back({nullptr, Lexicon::Vec + "<"});
    } else if (const auto *mat = dynamic_cast<const KQMTypeMat *>(current)) {
      if (mat->columns == 0 || mat->rows == 0)
        throw refuse(*mat, "has no elements, and KQM sizes are positive");
      // Each side is held to the limit before the product is formed, and the short circuit keeps
      // two huge sides from being multiplied.
      if (mat->columns > TypeReader::MaxDimension || mat->rows > TypeReader::MaxDimension ||
          mat->columns * mat->rows > TypeReader::MaxDimension)
        throw refuse(*mat, "holds more elements than a mat may hold (" +
                               std::to_string(TypeReader::MaxDimension) + ")");
      stack.push_back(
          {nullptr, ", " + std::to_string(mat->columns) + ", " + std::to_string(mat->rows) + ">"});
      stack.push_back({mat->elementType.get(), {}});
      stack.push_back({nullptr, Lexicon::Mat + "<"});
    } else if (const auto *tuple = dynamic_cast<const KQMTypeTuple *>(current)) {
      if (tuple->types.empty())
        throw refuse(*tuple, "has no member types, and KQM lists one at least");
      list(Lexicon::Tuple, tuple->types);
    } else if (const auto *variant = dynamic_cast<const KQMTypeVariant *>(current)) {
      if (variant->types.empty())
        throw refuse(*variant, "has no member types, and KQM lists one at least");
      list(Lexicon::Variant, variant->types);
    } else if (const auto *optional = dynamic_cast<const KQMTypeOptional *>(current)) {
      one(Lexicon::Optional, optional->elementType.get());
    } else if (const auto *vector = dynamic_cast<const KQMTypeVector *>(current)) {
      one(Lexicon::Vector, vector->elementType.get());
    } else if (const auto *set = dynamic_cast<const KQMTypeSet *>(current)) {
      one(Lexicon::Set, set->elementType.get());
    } else if (const auto *xarray = dynamic_cast<const KQMTypeXArray *>(current)) {
      one(Lexicon::XArray, xarray->elementType.get());
    } else if (const auto *key = dynamic_cast<const KQMTypeKey *>(current)) {
      // A key may name a concept, a club or any_concept. This is tested here and not in
      // _referenceText, which would accept an enum or a struct in the same place.
      const KQMTypeReferenceDomain domain = key->elementType->domain;
      if (domain != KQMTypeReferenceDomain::Concept && domain != KQMTypeReferenceDomain::Club &&
          domain != KQMTypeReferenceDomain::AnyConcept)
        throw refuse(*key, "keys no concept, club or any_concept");
      one(Lexicon::Key, key->elementType.get());
    } else if (const auto *map = dynamic_cast<const KQMTypeMap *>(current)) {
      stack.push_back({nullptr, ">"});
      stack.push_back({map->elementType.get(), {}});
      stack.push_back({nullptr, ", "});
      stack.push_back({map->keyType.get(), {}});
      stack.push_back({nullptr, Lexicon::Map + "<"});
    } else {
      throw KQMErrors::unhandledType(Component, operation, current->representation());
    }
  }
  return out;
}

// Joins what to the reason that kqmTextQuotedFault gives. A docstring is held to the same rule as
// a string, so a double quote in it has to be escaped.
void KQMDefinitionsRendererText::_checkText(const std::string &operation, const std::string &kind,
                                            const std::string &definition, const std::string &what,
                                            const std::string &text) {
  if (const std::string fault = kqmTextQuotedFault(text); !fault.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, kind, definition, what + ": " + fault);
}

// Text that will not be written cannot spoil the output, so with the flag off even a text that
// could not be quoted passes.
void KQMDefinitionsRendererText::_checkDocumentation(const std::string &operation, const std::string &kind,
                                                     const std::string &definition,
                                                     const std::string &text) const {
  if (_configuration->renderDocumentation && !text.empty())
    _checkText(operation, kind, definition, "its documentation", text);
}

void KQMDefinitionsRendererText::_renderDocumentation(const std::string &text) {
  if (_configuration->renderDocumentation && !text.empty())
    _stream << _docString(text) << "\n";
}

void KQMDefinitionsRendererText::_renderSpaces() { _stream << "\n\n"; }

// The comment takes up the rest of its line, so a caller has to break the line before it writes
// more. Both the semicolon and the opening brace of a definition therefore come before this call.
void KQMDefinitionsRendererText::_renderRuntimeId(const UUId &runtimeId) {
  if (_configuration->renderRuntimeId)
    _stream << " // Runtime ID " << runtimeId.curlyBracedGuidString();
}

void KQMDefinitionsRendererText::renderRegionBegin(const std::string &text) { _stream << text << "\n"; }

void KQMDefinitionsRendererText::renderRegionEnd(const std::string &) { _stream << "\n"; }

// The check comes before the first write, so a refused namespace leaves no open block behind.
void KQMDefinitionsRendererText::renderNameSpaceBegin(const NameSpace &nameSpace) {
  _checkNameSpace("renderNameSpaceBegin", nameSpace);
  _stream << Lexicon::Namespace << " " << nameSpace.name << " " << nameSpace.uuid.curlyBracedGuidString()
          << " {\n\n";
}

// Memberships that renderClub put off are written here because their namespace can be opened only
// once the club's own block is closed.
void KQMDefinitionsRendererText::renderNameSpaceEnd(const NameSpace &nameSpace) {
  _stream << "}; // ns " << nameSpace.name << "\n\n";
  // The memberships of this block's clubs written in their members'
  // namespaces, a block for each namespace, in the order first met.
  std::vector<std::pair<NameSpace, std::string>> pending;
  // The swap empties the member list, so the next namespace starts without the memberships of this
  // one.
  pending.swap(_pendingMemberships);
  std::vector<bool> done(pending.size(), false);
  for (size_t i = 0; i < pending.size(); ++i) {
    if (done[i])
      continue;
    const NameSpace &place = pending[i].first;
    _stream << Lexicon::Namespace << " " << place.name << " " << place.uuid.curlyBracedGuidString()
            << " {\n\n";
    // Starting at i gathers what belongs to the same namespace and marks it as done. Pending
    // entries for B, C and B give a block for B with the first and third, and then one for C with
    // the second.
    for (size_t j = i; j < pending.size(); ++j) {
      if (done[j] || pending[j].first != place)
        continue;
      done[j] = true;
      _stream << pending[j].second << "\n";
    }
    _stream << "\n}; // ns " << place.name << "\n\n";
  }
}

// The checks run before anything is recorded or written. The concept is recorded as written at the
// end, so a concept that names itself as its parent is found through the model and then refused as
// its own ancestor.
void KQMDefinitionsRendererText::renderConcept(const std::shared_ptr<KQMConcept> &concept_,
                                               const NameSpace &nameSpace) {
  const std::string definition = concept_->typeName.representation();
  const std::string operation = "renderConcept";
  _checkName(operation, Lexicon::Concept, definition, "its name", concept_->typeName.name(),
             NameRule::Definition);
  _checkDocumentation(operation, Lexicon::Concept, definition, concept_->documentation);
  _checkUnique(operation, Lexicon::Concept, definition, concept_->typeName, KQMTypeReferenceDomain::Concept);
  // Stays empty for a concept without a parent, so that the line below can add it in either case.
  std::string parent;
  std::vector<NameSpaceUse> uses;
  if (concept_->parent) {
    if (concept_->parent->domain != KQMTypeReferenceDomain::Concept)
      throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Concept, definition,
                                            "its parent " + concept_->parent->representation() +
                                                " is no concept");
    parent = " " + Lexicon::Isa + " " +
             _referenceText(*concept_->parent, {&nameSpace}, false, operation, Lexicon::Concept, definition);
    const std::string use = Lexicon::Concept + " " + definition + " " + Lexicon::Isa + " " +
                            concept_->parent->typeName.representation();
    // The reader resolves a parent written later too, so a chain of parents
    // may close a circle only here, at the last concept of it written.
    if (const auto back = _parents.wayBack(concept_->typeName, concept_->parent->typeName))
      throw KQMErrors::unwritableDefinition(
          Component, operation, Lexicon::Concept, definition,
          "its parents lead back to it, and KQM refuses a concept that is its own ancestor (" + definition +
              " is recursive with " + concept_->parent->typeName.representation() + "): " + use +
              (back->empty() ? "" : "; " + StringHelper::join(*back, "; ")));
    if (kqmTextTiesNameSpace(*concept_->parent, concept_->typeName.nameSpace()))
      uses.push_back({concept_->parent->typeName.nameSpace(), use});
    // Comes before the parent is recorded, so that a refusal over namespaces leaves the graph of
    // parents as it was.
    _addNameSpaceUses(operation, Lexicon::Concept, definition, concept_->typeName.nameSpace(), uses);
    _parents.add(concept_->typeName, concept_->parent->typeName, use);
  }
  _recordWritten(concept_->typeName, KQMTypeReferenceDomain::Concept);
  _renderDocumentation(concept_->documentation);
  _stream << Lexicon::Concept << " " << concept_->typeName.name() << parent << ";";
  _renderRuntimeId(concept_->runtimeId);
  _renderSpaces();
}

// Writes the club and, below it, the memberships that belong in this block. Those that
// _planMemberships placed with their member are kept for renderNameSpaceEnd.
void KQMDefinitionsRendererText::renderClub(const std::shared_ptr<KQMClub> &club,
                                            const NameSpace &nameSpace) {
  const std::string definition = club->typeName.representation();
  const std::string operation = "renderClub";
  _checkName(operation, Lexicon::Club, definition, "its name", club->typeName.name(), NameRule::Definition);
  _checkDocumentation(operation, Lexicon::Club, definition, club->documentation);
  _checkUnique(operation, Lexicon::Club, definition, club->typeName, KQMTypeReferenceDomain::Club);
  // The club names itself in its memberships; a failed check below leaves it
  // recorded, and the render stops there.
  _recordWritten(club->typeName, KQMTypeReferenceDomain::Club);
  std::string memberships;
  std::vector<NameSpaceUse> uses;
  // The memberships written in their member's namespace, with it and the use.
  std::vector<std::pair<NameSpace, std::string>> elsewhere;
  std::vector<std::pair<NameSpace, NameSpaceUse>> usesElsewhere;
  if (!club->members.empty()) {
    // The club's name in a membership stands alone and not in angle brackets, so it is passed as
    // whole. It is the same for the members that stay in this block and is built once.
    const std::string clubName =
        _referenceText(*club->typeReference, {&nameSpace}, true, operation, Lexicon::Club, definition);
    const auto places = _membershipPlaces.find(club->typeName);
    for (size_t i = 0; i < club->members.size(); ++i) {
      const KQMTypeReference &member = *club->members[i];
      if (member.domain != KQMTypeReferenceDomain::Concept)
        throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Club, definition,
                                              "its member " + member.representation() + " is no concept");
      const std::string use =
          Lexicon::Club + " " + definition + " has the member " + member.typeName.representation();
      // Stays null unless the plan lists this very member, and then the membership is written here
      // with the club.
      const NameSpace *place = nullptr;
      if (places != _membershipPlaces.end())
        if (const auto found = places->second.find(member.typeName); found != places->second.end())
          place = &found->second;
      if (place != nullptr) {
        // This block will be opened by renderNameSpaceEnd without a call of renderNameSpaceBegin,
        // so the namespace's name and id are checked and recorded here.
        _checkNameSpace(operation, *place);
        elsewhere.emplace_back(
            *place,
            Lexicon::Membership + " " +
                _referenceText(*club->typeReference, {place}, true, operation, Lexicon::Club, definition) +
                " " + _referenceText(member, {place}, false, operation, Lexicon::Club, definition) + ";");
        // The direction is reversed against the usual one: the membership stands in the member's
        // namespace, which thereby uses the club's.
        usesElsewhere.push_back({*place, {club->typeName.nameSpace(), use}});
        continue;
      }
      // The lines are joined with a break between them and none at the end, because the spacing
      // after the club supplies it.
      memberships += (memberships.empty() ? "" : "\n") + Lexicon::Membership + " " + clubName + " " +
                     _referenceText(member, {&nameSpace}, false, operation, Lexicon::Club, definition) + ";";
      if (kqmTextTiesNameSpace(member, club->typeName.nameSpace()))
        uses.push_back({member.typeName.nameSpace(), use});
    }
  }
  _addNameSpaceUses(operation, Lexicon::Club, definition, club->typeName.nameSpace(), uses);
  // Each of these uses can start at a different namespace, so they are added one by one and not as
  // a single group.
  for (const auto &[place, use] : usesElsewhere)
    _addNameSpaceUses(operation, Lexicon::Club, definition, place, {use});
  // Handed over after the last check, so that a refused club leaves no membership waiting for the
  // end of the block.
  for (auto &membership : elsewhere)
    _pendingMemberships.push_back(std::move(membership));
  _renderDocumentation(club->documentation);
  _stream << Lexicon::Club << " " << club->typeName.name() << ";";
  _renderRuntimeId(club->runtimeId);
  if (!memberships.empty())
    _stream << "\n" << memberships;
  _renderSpaces();
}

// A case is not a type, so the namespace plays no part. The enum is recorded for later fields once
// its cases have passed, and nothing is written before that.
void KQMDefinitionsRendererText::renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                                                   const NameSpace &) {
  const std::string definition = enumeration->typeName.representation();
  const std::string operation = "renderEnumeration";
  _checkName(operation, Lexicon::Enumeration, definition, "its name", enumeration->typeName.name(),
             NameRule::Definition);
  _checkDocumentation(operation, Lexicon::Enumeration, definition, enumeration->documentation);
  _checkUnique(operation, Lexicon::Enumeration, definition, enumeration->typeName,
               KQMTypeReferenceDomain::Enumeration);
  if (enumeration->cases.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Enumeration, definition,
                                          "it has no cases, and KQM refuses an empty enum");
  if (enumeration->cases.size() > 256)
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Enumeration, definition,
                                          "it has more than 256 cases, and KQM refuses more");
  // Case names are compared within this enum alone; another enum may use the same ones.
  std::unordered_set<std::string> caseNames;
  for (const auto &c : enumeration->cases) {
    _checkName(operation, Lexicon::Enumeration, definition, "its case", c->name, NameRule::Case);
    if (!caseNames.insert(c->name).second)
      throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Enumeration, definition,
                                            "its case " + c->name + " is defined twice");
    _checkText(operation, Lexicon::Enumeration, definition, "the documentation of its case " + c->name,
               c->documentation);
  }
  // From here on nothing is refused: the type is made known and its text goes into the stream.
  _recordWritten(enumeration->typeName, KQMTypeReferenceDomain::Enumeration);
  _renderDocumentation(enumeration->documentation);
  _stream << Lexicon::Enumeration << " " << enumeration->typeName.name() << " {";
  _renderRuntimeId(enumeration->runtimeId);
  const auto &cases = enumeration->cases;
  if (!cases.empty()) {
    _stream << "\n";
    // The index finds the last case, which goes without a comma.
    for (size_t i = 0; i < cases.size(); ++i) {
      if (!cases[i]->documentation.empty())
        _stream << "  " << _docString(cases[i]->documentation) << "\n";
      _stream << "  " << cases[i]->name << (i + 1 < cases.size() ? "," : "") << "\n";
    }
  } else if (_configuration->renderRuntimeId) {
    // The comment runs to the end of its line: the closing brace goes below it.
    _stream << "\n";
  }
  _stream << "};";
  _renderSpaces();
}

// Builds the fields as text in body while it gathers which namespaces and structures they use. The
// circles and the size are checked on that collection, and the graphs, the written types and the
// stream are changed only after that.
void KQMDefinitionsRendererText::renderStructure(const std::shared_ptr<KQMStructure> &structure,
                                                 const NameSpace &nameSpace) {
  const std::string definition = structure->typeName.representation();
  const std::string operation = "renderStructure";
  _checkName(operation, Lexicon::Structure, definition, "its name", structure->typeName.name(),
             NameRule::Definition);
  _checkDocumentation(operation, Lexicon::Structure, definition, structure->documentation);
  _checkUnique(operation, Lexicon::Structure, definition, structure->typeName,
               KQMTypeReferenceDomain::Structure);
  const auto &fields = structure->fields;
  if (fields.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Structure, definition,
                                          "it has no fields, and KQM refuses an empty struct");
  std::vector<NameSpaceUse> uses;
  std::vector<std::pair<TypeName, std::string>> held; // the structures its fields are made of
  // Every field is checked before the first line is written.
  std::string body;
  std::unordered_set<std::string> fieldNames;
  for (const auto &field : fields) {
    _checkName(operation, Lexicon::Structure, definition, "its field", field->name, NameRule::Field);
    if (!fieldNames.insert(field->name).second)
      throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Structure, definition,
                                            "its field " + field->name + " is defined twice");
    if (field->storedTypeDefault)
      throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Structure, definition,
                                            "the default of its field " + field->name +
                                                " equals its type's default, which KQM text does not store");
    _checkDocumentation(operation, Lexicon::Structure, definition, field->documentation);
    // The type is seen from nameSpace. This also makes sure that the types the field names are
    // known, so the steps below can rely on them.
    const std::string typeText =
        _typeText(*field->type, {&nameSpace}, operation, Lexicon::Structure, definition);
    if (_configuration->renderDocumentation && !field->documentation.empty())
      body += "  " + _docString(field->documentation) + "\n";
    std::string defaultText;
    // The definition is passed with its kind in front, as the errors for a literal name the struct
    // as a whole.
    if (!kqmTextIsNone(field->defaultValue.get()) && !kqmTextIsEmptyCollection(*field))
      defaultText = " = " + _literalText(*field->defaultValue, field->type.get(), field->name,
                                         Lexicon::Structure + " " + definition);
    body += "  " + typeText + " " + field->name + defaultText + ";\n";
    // Visits the parts of the field's type, so a vector of tuples reports each structure in the
    // tuple. The use text is kept with it, to show the steps if a circle is found later.
    kqmTextMadeOf(field->type.get(), [&](const KQMTypeReference &reference) {
      const std::string use = Lexicon::Structure + " " + definition + " has the field " + field->name +
                              " of type " + reference.typeName.representation();
      if (kqmTextTiesNameSpace(reference, structure->typeName.nameSpace()))
        uses.push_back({reference.typeName.nameSpace(), use});
      if (reference.domain == KQMTypeReferenceDomain::Structure)
        held.emplace_back(reference.typeName, use);
    });
  }
  // The reader resolves a structure written later too, so structures that
  // hold each other close their circle only here, at the last of them written.
  for (const auto &[typeName, use] : held)
    if (const auto back = _structureUses.wayBack(structure->typeName, typeName))
      throw KQMErrors::unwritableDefinition(
          Component, operation, Lexicon::Structure, definition,
          "it holds itself, and KQM refuses a struct that holds itself (" + definition +
              " is recursive with " + typeName.representation() + "): " + use +
              (back->empty() ? "" : "; " + StringHelper::join(*back, "; ")));
  // The structures it holds are counted in the model, or as written before.
  const std::optional<uint64_t> bytes = _fieldsBytes(*structure);
  // Measured after the test for circles, so that a struct that holds itself gets the error about
  // the circle and not one about its size.
  _checkBytes(bytes, operation, Lexicon::Structure, definition, "its default");
  _addNameSpaceUses(operation, Lexicon::Structure, definition, structure->typeName.nameSpace(), uses);
  // Added when the struct can no longer be refused, so the graph holds just structures that are
  // about to be written.
  for (const auto &[typeName, use] : held)
    _structureUses.add(structure->typeName, typeName, use);
  _recordWritten(structure->typeName, KQMTypeReferenceDomain::Structure);
  // Kept for the structures written later that hold this one. If the model gave a count already,
  // emplace leaves that one in place.
  _structureCounts.emplace(structure->typeName, bytes);
  _renderDocumentation(structure->documentation);
  _stream << Lexicon::Structure << " " << structure->typeName.name() << " {";
  _renderRuntimeId(structure->runtimeId);
  _stream << "\n" << body << "};";
  _renderSpaces();
}

// Writes an attachment in a namespace block of its own, opened and closed here. As no
// renderNameSpaceBegin comes before it, the namespace is checked here.
void KQMDefinitionsRendererText::renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                                                  const NameSpace &nameSpace) {
  const NameSpace &own = attachment->typeName.nameSpace();
  const std::string definition = attachment->typeName.representation();
  const std::string operation = "renderAttachment";
  _checkNameSpace(operation, own);
  _checkName(operation, Lexicon::Attachment, definition, "its name", attachment->typeName.name(),
             NameRule::Attachment);
  _checkDocumentation(operation, Lexicon::Attachment, definition, attachment->documentation);
  // A key that is no concept, club or any_concept is refused before its text is made, so that the
  // error speaks of the attachment's key.
  const KQMTypeReferenceDomain keyDomain = attachment->keyType->domain;
  if (keyDomain != KQMTypeReferenceDomain::Concept && keyDomain != KQMTypeReferenceDomain::Club &&
      keyDomain != KQMTypeReferenceDomain::AnyConcept)
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Attachment, definition,
                                          "its key " + attachment->keyType->representation() +
                                              " is no concept, club or any_concept");
  const std::string keyText =
      _typeText(*attachment->keyType, {&nameSpace}, operation, Lexicon::Attachment, definition);
  const std::string documentText =
      _typeText(*attachment->documentType, {&nameSpace}, operation, Lexicon::Attachment, definition);
  // The default of the document is held to the same limit as that of a struct, and a structure as
  // document counts with its fields.
  _checkBytes(_typeBytes(*attachment->documentType), operation, Lexicon::Attachment, definition,
              "the default of its document");
  // The reader tells attachments apart by the name of their namespace, the
  // key as written and the name.
  if (!_attachmentKeys.insert(own.name + "::" + keyText + "." + attachment->typeName.name()).second)
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Attachment, definition,
                                          "it is written a second time with the key " + keyText +
                                              ", and KQM refuses an attachment defined twice");
  _stream << "// Definition \n";
  // The checks end above this point. The block, its one definition and the closing brace are
  // written without a step that could refuse.
  _stream << Lexicon::Namespace << " " << own.name << " " << own.uuid.curlyBracedGuidString() << " {\n\n";
  _renderDocumentation(attachment->documentation);
  _stream << Lexicon::Attachment << "<" << keyText << ", " << documentText << "> "
          << attachment->typeName.name() << ";";
  _renderRuntimeId(attachment->runtimeId);
  _stream << "\n\n};\n\n";
}

// Builds the text of the functions first, so that an error in the last one still leaves nothing of
// the pool in the stream. The inspector passed in decides how parameter types are named.
void KQMDefinitionsRendererText::renderFunctionPool(
    const std::shared_ptr<KQMFunctionPool> &pool, const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  const std::string definition = pool->name + " " + pool->uuid.curlyBracedGuidString();
  _checkPool(Lexicon::FunctionPool, definition, pool->name, pool->documentation);
  std::string body;
  std::unordered_set<std::string> functionNames;
  for (const auto &function : pool->functions) {
    if (!functionNames.insert(function->prototype->name).second)
      throw KQMErrors::unwritableDefinition(
          Component, "renderFunctionPool", Lexicon::FunctionPool, definition,
          "its function " + function->prototype->name + " is defined twice");
    // The false says that these functions are not mutable ones, and the true selects the stricter
    // name rules and the wording for function pools.
    body += _functionText(function->documentation, false, *function->prototype, true, definition, inspector);
  }
  _renderDocumentation(pool->documentation);
  _stream << Lexicon::FunctionPool << " " << pool->name << " " << pool->uuid.curlyBracedGuidString()
          << " {\n\n"
          << body << "};";
  _renderSpaces();
}

// Works like renderFunctionPool, but passes on whether a function is mutable and selects the
// looser name rules with false.
void KQMDefinitionsRendererText::renderAttachmentFunctionPool(
    const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
    const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  const std::string definition = pool->name + " " + pool->uuid.curlyBracedGuidString();
  _checkPool(Lexicon::AttachmentFunctionPool, definition, pool->name, pool->documentation);
  std::string body;
  for (const auto &function : pool->functions)
    body += _functionText(function->documentation, function->isMutable, *function->prototype, false,
                          definition, inspector);
  _renderDocumentation(pool->documentation);
  _stream << Lexicon::AttachmentFunctionPool << " " << pool->name << " " << pool->uuid.curlyBracedGuidString()
          << " {\n\n"
          << body << "};";
  _renderSpaces();
}

// The checks that both kinds of pool share. The kind decides which operation the error names and
// which set of names is consulted, so a function pool and an attachment function pool may have the
// same name.
void KQMDefinitionsRendererText::_checkPool(const std::string &kind, const std::string &definition,
                                            const std::string &name, const std::string &documentation) {
  const bool ofFunctionPool = kind == Lexicon::FunctionPool;
  const std::string operation = ofFunctionPool ? "renderFunctionPool" : "renderAttachmentFunctionPool";
  _checkName(operation, kind, definition, "its name", name, NameRule::Definition);
  _checkDocumentation(operation, kind, definition, documentation);
  // The pools of each kind need names of their own.
  if (!(ofFunctionPool ? _functionPoolNames : _attachmentFunctionPoolNames).insert(name).second)
    throw KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                          "its name is also the name of an earlier " + kind);
}

// Gives one function with its documentation, its prototype and the blank line after it as a
// string, and touches neither the stream nor what the renderer remembers.
std::string
KQMDefinitionsRendererText::_functionText(const std::string &documentation, bool isMutable,
                                          const KQMFunctionPrototype &prototype, bool ofFunctionPool,
                                          const std::string &definition,
                                          const std::shared_ptr<KQMDefinitionsInspector> &inspector) const {
  const std::string kind = ofFunctionPool ? Lexicon::FunctionPool : Lexicon::AttachmentFunctionPool;
  const std::string operation = ofFunctionPool ? "renderFunctionPool" : "renderAttachmentFunctionPool";
  // The parse checks the names of the functions of function pools and of
  // their parameters against reserved words; those of attachment function
  // pools only against the grammar.
  _checkName(operation, kind, definition, "its function", prototype.name,
             ofFunctionPool ? NameRule::Function : NameRule::Member);
  _checkDocumentation(operation, kind, definition, documentation);
  std::string text;
  if (_configuration->renderDocumentation && !documentation.empty())
    text += _docString(documentation) + "\n";
  // The keyword comes after the documentation and before the return type, on the same line as the
  // prototype.
  if (isMutable)
    text += Lexicon::Mutable + " ";
  // The return type qualified; the parameters in the model's global view.
  text += _typeText(*prototype.returnType, {}, operation, kind, definition) + " " + prototype.name + "(";
  // Starts anew with each function, so that two functions may use the same parameter names.
  std::unordered_set<std::string> parameterNames;
  for (size_t i = 0; i < prototype.parameters.size(); ++i) {
    const auto &parameter = prototype.parameters[i];
    _checkName(operation, kind, definition, "the parameter of its function " + prototype.name, parameter.name,
               ofFunctionPool ? NameRule::Parameter : NameRule::Member);
    // The flag is tested first, so names of parameters in attachment function pools are not
    // entered in the set and may repeat.
    if (ofFunctionPool && !parameterNames.insert(parameter.name).second)
      throw KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                            "the parameter " + parameter.name + " of its function " +
                                                prototype.name + " is defined twice");
    if (i > 0)
      text += ", ";
    // The null namespace leaves the choice of name to the inspector. If the inspector is null too,
    // the type is written qualified like the return type.
    text += _typeText(*parameter.type, {nullptr, inspector.get()}, operation, kind, definition) + " " +
            parameter.name;
  }
  return text + ");\n\n";
}

// Copies what has been written so far and leaves the stream as it is. Memberships that wait for
// renderNameSpaceEnd are not in it yet.
std::string KQMDefinitionsRendererText::str() const { return _stream.str(); }

} // namespace Tavik
