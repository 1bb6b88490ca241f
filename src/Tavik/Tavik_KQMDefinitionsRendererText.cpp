/*
 * Writes KQM definitions out as KQM source text, piling the text up in one stream that str() hands
 * back. For concepts, clubs, enumerations, structures and attachments, names and documentation are
 * checked first and the text is written afterwards, so a failed check throws before that
 * definition has put anything into the stream. Structures also have their field types and default
 * values checked, the defaults by the literal writers, which refuse a value that would not read
 * back as it was. The shared configuration decides whether documentation and runtime ids appear. A
 * namespace has to be opened before its definitions and closed after them, while an attachment
 * brings a namespace block of its own.
 */
#include "Tavik_KQMDefinitionsRendererText.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMErrors.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"
#include "Tavik_Lexicon.h"
#include "Tavik_NumericParser.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StringHelper.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace Tavik {

// Passed to the errors thrown here, so that a message tells which component refused.
const std::string KQMDefinitionsRendererText::Component = "Tavik.KQMDefinitionsRendererText";

namespace {
// Whether a number text the reader takes keeps its value through the normal
// form the reader gives it.
template <typename Real> bool kqmTextKeepsDigits(const std::optional<Real> &number) {
  // An empty optional means that the parser did not take the text, so there is no value to keep.
  if (!number)
    return false;
  std::string normal;
  if constexpr (std::is_same_v<Real, float>)
    normal = KQMLiteralValue::schemaFloatText(*number);
  else
    normal = KQMLiteralValue::schemaDoubleText(*number);
  std::optional<Real> back;
  if constexpr (std::is_same_v<Real, float>)
    back = NumericParser::tryParseFloat(normal);
  else
    back = NumericParser::tryParseDouble(normal);
  // Compares bytes rather than using ==, so that -0.0 and 0.0 count as different. With the 6
  // digits of a float, 0.1 comes back as itself, but 16777216 becomes 1.67772e+07, which is
  // 16777200, and so does not keep its value.
  return back && std::memcmp(&*back, &*number, sizeof(Real)) == 0;
}

bool keepsItsDigits(const std::string &text, KQMLiteralDomain domain) {
  // Whatever is not Float is judged as a double, so callers pass only the domains of real numbers.
  return domain == KQMLiteralDomain::Float ? kqmTextKeepsDigits(NumericParser::tryParseFloat(text))
                                           : kqmTextKeepsDigits(NumericParser::tryParseDouble(text));
}

// The words that the grammar reads as keywords wherever a name may stand.
bool kqmTextIsKeyword(const std::string &word) {
  // Built on the first call and kept for later ones. The match is on the whole word and its case:
  // "true" is a keyword here, "True" is not.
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

// Plain ASCII ranges keep the answer independent of the locale, and the bytes of a non-ASCII UTF-8
// letter do not count as letters.
bool kqmTextIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The grammar's identifier: an ASCII letter, then letters, digits and '_'.
bool kqmTextIsIdentifier(const std::string &word) {
  // The empty test has to come first, since the next one looks at the first character. Only a
  // letter may lead: "x_1" passes, while "1x" and "_x" fail here although the loop below would
  // take their characters.
  if (word.empty() || !kqmTextIsLetter(word[0])) {
    return false;
  }
  for (char c : word) {
    if (!kqmTextIsLetter(c) && !(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return true;
}

bool kqmTextIsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Why the text cannot stand between the quotes of a string or docstring as it
// is, or nothing when it can. The reader keeps escape sequences as written, so
// a text reads back unchanged exactly when it already is a string's body.
std::string kqmTextQuotedFault(const std::string &text) {
  // Encoding is judged before anything else, so a text with several faults is reported as
  // ill-formed UTF-8 first.
  if (StringHelper::firstIllFormedUtf8Byte(text) != std::string::npos) {
    return "it is not UTF-8";
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') {
      return "it holds a NUL byte";
    }
    // Only a bare quote gets here: one that follows a backslash is skipped together with it by the
    // escape step below.
    if (c == '"') {
      return "it holds a double quote, which only an escape can write, and escapes read back as written";
    }
    if (c != '\\') {
      continue;
    }
    // A backslash as the last character gives '\0' here, which fits no escape and so falls through
    // to the refusal at the end of the loop.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next != '\0' && std::string("\"/\\bfnrt").find(next) != std::string::npos) {
      // Steps over the escaped character, so that in a pair of backslashes the second does not
      // count as the start of another escape.
      ++i;
      continue;
    }
    if (next == 'u' && i + 5 < text.size() && kqmTextIsHex(text[i + 2]) && kqmTextIsHex(text[i + 3]) &&
        kqmTextIsHex(text[i + 4]) && kqmTextIsHex(text[i + 5])) {
      // Moves to the last hex digit; the loop's own increment then goes past it.
      i += 5;
      continue;
    }
    return i + 1 == text.size() ? "it ends with a backslash" : "a backslash in it begins no escape sequence";
  }
  // The empty string stands for "no fault", and callers test for it with empty().
  return std::string();
}

bool kqmTextIsNone(const KQMLiteral *literal) {
  // dynamic_cast of a null pointer gives null, so a missing literal can be passed in; the next
  // line counts it as none, just like a literal of the None domain. A field with either is written
  // without a default.
  const auto *value = dynamic_cast<const KQMLiteralValue *>(literal);
  return literal == nullptr || (value != nullptr && value->domain == KQMLiteralDomain::None);
}

// An empty list as the default of a vector, set, map or xarray field is its
// type's default: KQM has no empty list, and no default reads back as it.
bool kqmTextIsEmptyCollection(const KQMStructureField &field) {
  const auto *list = dynamic_cast<const KQMLiteralList *>(field.defaultValue.get());
  const KQMType *type = field.type.get();
  // The field's type matters: an empty list on a type other than these four is not skipped, and
  // _literalText refuses it.
  return list != nullptr && list->members.empty() &&
         (dynamic_cast<const KQMTypeVector *>(type) || dynamic_cast<const KQMTypeSet *>(type) ||
          dynamic_cast<const KQMTypeMap *>(type) || dynamic_cast<const KQMTypeXArray *>(type));
}
} // namespace

// Does not test the configuration itself; make does so before it gets here.
KQMDefinitionsRendererText::KQMDefinitionsRendererText(
    Token, std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration)
    : _configuration(std::move(configuration)) {}

std::shared_ptr<KQMDefinitionsRendererText>
KQMDefinitionsRendererText::make(std::shared_ptr<KQMDefinitionsRenderConfiguration> configuration) {
  // Refused at creation because the render methods dereference the configuration without testing
  // it again.
  if (!configuration)
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  return std::make_shared<KQMDefinitionsRendererText>(Token(), std::move(configuration));
}

// Adds the quotes and nothing else. The text is not escaped, so it has to be one in which
// kqmTextQuotedFault finds no fault.
std::string KQMDefinitionsRendererText::_docString(const std::string &text) {
  return "\"\"\"" + text + "\"\"\"";
}

// Turns the stored text of a real number into one that the grammar takes, or throws. It works in
// three stages: drop the leading zeros of the exponent, match the whole text against the number
// grammar, then ask the parser whether the value is in range and keeps its digits. The errors
// quote the text as it was stored, not the adjusted one.
std::string KQMDefinitionsRendererText::_realText(const std::string &text, KQMLiteralDomain domain,
                                                  const std::string &fieldName,
                                                  const std::string &definition) {
  // Streams write exponents with two digits at least (1e-07), where the
  // grammar's exponent is an integer without leading zeros.
  std::string out = text;
  const size_t e = out.find_first_of("eE");
  if (e != std::string::npos) {
    size_t digits = e + 1;
    if (digits < out.size() && (out[digits] == '+' || out[digits] == '-'))
      ++digits;
    size_t first = digits;
    // Stops at the last character, so an exponent of zeros alone keeps one digit. For "1e-07",
    // digits is 3 and first moves to 4, which leaves "1e-7"; "1e+00" becomes "1e+0".
    while (first + 1 < out.size() && out[first] == '0')
      ++first;
    out.erase(digits, first - digits);
  }
  // '-'? INT ('.' [0-9]+)? ([Ee] [+-]? INT)?, INT being 0 or digits without a leading 0.
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // The reading position, shared with the lambda below, which moves it forward; the steps that
  // follow must stay in the order of the grammar.
  size_t i = 0;
  const auto integer = [&]() {
    if (i >= out.size() || !isDigit(out[i]))
      return false;
    // A leading 0 is a whole INT by itself. In "007" the position stops after the first 0, and the
    // test for leftover characters refuses the text.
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
    // Remembers where the fraction starts, so that a point without digits is refused: "1." leaves
    // i equal to fraction, "1.5" moves it one further.
    const size_t fraction = ++i;
    while (i < out.size() && isDigit(out[i]))
      ++i;
    number = i > fraction;
  }
  if (number && i < out.size() && (out[i] == 'e' || out[i] == 'E')) {
    ++i;
    if (i < out.size() && (out[i] == '+' || out[i] == '-'))
      ++i;
    number = integer();
  }
  // Both conditions are needed: the grammar may match only a beginning, as in "1.5f", where i
  // stops at 3 of 4 characters.
  if (!number || i != out.size()) {
    const auto parsed = NumericParser::tryParseDouble(text);
    // Only picks the reason given in the message; the text is refused in either case.
    const bool notFinite = (parsed && !std::isfinite(*parsed)) || KQMLiteralValue::nanDouble(text);
    throw KQMErrors::unwritableLiteral(Component, "renderStructure", text, fieldName, definition,
                                       notFinite ? "KQM text writes finite numbers only"
                                                 : "it is not a number as KQM text writes one");
  }
  // The reader refuses a float past the largest float.
  const bool readable = domain == KQMLiteralDomain::Float ? NumericParser::tryParseFloat(out).has_value()
                                                          : NumericParser::tryParseDouble(out).has_value();
  // The grammar sets no limit on size, so this is a separate test: 1e39 is well formed, but past
  // the largest float, which is about 3.4e38, while a double can hold it.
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

// Walks nested lists with a stack of its own instead of recursion. While current is set, that
// literal is written or its list opened; when it is null, the innermost open list gives its next
// member or is closed. A list of 1 and a list of 2 comes out as {1, {2}}. The text is built in a
// local string, so a refusal leaves nothing half written.
std::string KQMDefinitionsRendererText::_literalText(const KQMLiteral &literal, const std::string &fieldName,
                                                     const std::string &definition) {
  // One open list and the index of the member to write next.
  struct Frame {
    const KQMLiteralList *list;
    size_t next;
  };
  const auto refuse = [&](const std::string &piece, const std::string &reason) {
    return KQMErrors::unwritableLiteral(Component, "renderStructure", piece, fieldName, definition, reason);
  };
  std::string out;
  std::vector<Frame> stack;
  const KQMLiteral *current = &literal;
  for (;;) {
    if (current != nullptr) {
      if (const auto *list = dynamic_cast<const KQMLiteralList *>(current)) {
        if (list->members.empty())
          throw refuse("{}", "KQM has no empty list; a list holds one literal at least");
        // stack.size() counts the lists already open, so exactly MaxDepth nested lists are
        // accepted and one more is refused.
        if (stack.size() >= StreamReadingHelper::MaxDepth)
          throw refuse("{...}", "its lists nest deeper than the reader accepts");
        out += "{";
        stack.push_back({list, 0});
      } else if (const auto *value = dynamic_cast<const KQMLiteralValue *>(current)) {
        if (value->domain == KQMLiteralDomain::Float || value->domain == KQMLiteralDomain::Double) {
          out += _realText(value->value, value->domain, fieldName, definition);
        } else if (value->domain == KQMLiteralDomain::None) {
          // Reached for a None member of a list. A field whose whole default is None never gets
          // here, since renderStructure leaves that default out.
          throw refuse("nil", "KQM has no literal for an empty optional inside a list");
        } else {
          if (value->domain == KQMLiteralDomain::String) {
            // Looks at the raw value, while the text written is the literal's representation.
            if (const std::string fault = kqmTextQuotedFault(value->value); !fault.empty())
              throw refuse(current->representation(), fault);
          }
          out += current->representation();
        }
      } else {
        throw KQMErrors::unhandledLiteral(Component, "renderStructure", fieldName);
      }
      // Marks the literal as dealt with, so that the rest of this round turns to the list around
      // it.
      current = nullptr;
    }
    // No open list is left, so the outermost literal is complete. A plain value ends here in the
    // first round.
    if (stack.empty())
      return out;
    Frame &top = stack.back();
    if (top.next < top.list->members.size()) {
      if (top.next > 0)
        out += ", ";
      // Moves the index on before the member is handled: a member that is a list pushes a frame,
      // which may move the stack's storage and leave top dangling, so top must not be used after
      // that.
      current = top.list->members[top.next++].get();
      if (current == nullptr)
        throw KQMErrors::unhandledLiteral(Component, "renderStructure", fieldName);
    } else {
      out += "}";
      stack.pop_back();
    }
  }
}

void KQMDefinitionsRendererText::_checkName(const std::string &operation, const std::string &kind,
                                            const std::string &definition, const std::string &what,
                                            const std::string &name, NameRule rule) {
  // The first rule that fails gives the message. A Member name is held against
  // Lexicon::isReserved, a Plain one against no reserved words at all, and the others against the
  // C++ ones. Only a Type name is refused for being "is".
  std::string fault;
  if (!kqmTextIsIdentifier(name))
    fault = "is no identifier";
  else if (kqmTextIsKeyword(name))
    fault = "is a keyword of KQM";
  else if (rule == NameRule::Member ? Lexicon::isReserved(name)
                                    : rule != NameRule::Plain && Lexicon::isCppReserved(name))
    fault = "is a reserved word";
  else if (rule == NameRule::Type && name == "is")
    fault = "reads with a following name as the keyword \"" + Lexicon::Isa + "\"";
  if (!fault.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                          what + " " + name + " " + fault);
}

void KQMDefinitionsRendererText::_checkText(const std::string &operation, const std::string &kind,
                                            const std::string &definition, const std::string &what,
                                            const std::string &text) {
  if (const std::string fault = kqmTextQuotedFault(text); !fault.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, kind, definition, what + ": " + fault);
}

// Tests the same condition as _renderDocumentation, so documentation that will not be written
// cannot cause a refusal. The two conditions have to change together.
void KQMDefinitionsRendererText::_checkDocumentation(const std::string &operation, const std::string &kind,
                                                     const std::string &definition,
                                                     const std::string &text) const {
  if (_configuration->renderDocumentation && !text.empty())
    _checkText(operation, kind, definition, "its documentation", text);
}

void KQMDefinitionsRendererText::_checkType(const std::string &operation, const std::string &kind,
                                            const std::string &definition, const KQMType &type) {
  const auto refuse = [&](const KQMType &part, const std::string &reason) {
    return KQMErrors::unwritableDefinition(Component, operation, kind, definition,
                                           "its type " + part.representation() + " " + reason);
  };
  // Types still to look at, beginning with the outermost. The last one pushed is taken first, so
  // if several members of a tuple are faulty, the error names the last of them. Types that match
  // no branch below have no parts to follow and are accepted.
  std::vector<const KQMType *> stack = {&type};
  while (!stack.empty()) {
    const KQMType *current = stack.back();
    stack.pop_back();
    if (current == nullptr)
      continue;
    if (const auto *vec = dynamic_cast<const KQMTypeVec *>(current)) {
      if (vec->size == 0)
        throw refuse(*vec, "has no elements, and KQM sizes are positive");
    } else if (const auto *mat = dynamic_cast<const KQMTypeMat *>(current)) {
      if (mat->columns == 0 || mat->rows == 0)
        throw refuse(*mat, "has no elements, and KQM sizes are positive");
    } else if (const auto *tuple = dynamic_cast<const KQMTypeTuple *>(current)) {
      if (tuple->types.empty())
        throw refuse(*tuple, "has no member types, and KQM lists one at least");
      for (const auto &member : tuple->types)
        stack.push_back(member.get());
    } else if (const auto *variant = dynamic_cast<const KQMTypeVariant *>(current)) {
      if (variant->types.empty())
        throw refuse(*variant, "has no member types, and KQM lists one at least");
      for (const auto &member : variant->types)
        stack.push_back(member.get());
    } else if (const auto *optional = dynamic_cast<const KQMTypeOptional *>(current)) {
      stack.push_back(optional->elementType.get());
    } else if (const auto *vector = dynamic_cast<const KQMTypeVector *>(current)) {
      stack.push_back(vector->elementType.get());
    } else if (const auto *set = dynamic_cast<const KQMTypeSet *>(current)) {
      stack.push_back(set->elementType.get());
    } else if (const auto *xarray = dynamic_cast<const KQMTypeXArray *>(current)) {
      stack.push_back(xarray->elementType.get());
    } else if (const auto *map = dynamic_cast<const KQMTypeMap *>(current)) {
      stack.push_back(map->keyType.get());
      stack.push_back(map->elementType.get());
    }
  }
}

void KQMDefinitionsRendererText::_renderDocumentation(const std::string &text) {
  if (_configuration->renderDocumentation && !text.empty())
    _stream << _docString(text) << "\n";
}

void KQMDefinitionsRendererText::_renderSpaces() { _stream << "\n\n"; }

// Writes a comment that runs to the end of its line, so callers must put it after the code on that
// line and start a new line before writing more.
void KQMDefinitionsRendererText::_renderRuntimeId(const UUId &runtimeId) {
  if (_configuration->renderRuntimeId)
    _stream << " // Runtime ID " << runtimeId.curlyBracedGuidString();
}

void KQMDefinitionsRendererText::renderRegionBegin(const std::string &text) { _stream << text << "\n"; }

// Leaves an empty line after the region; the text is not used, since a region has no closing mark.
void KQMDefinitionsRendererText::renderRegionEnd(const std::string &) { _stream << "\n"; }

// Leaves the block open: the definitions are written after it, and renderNameSpaceEnd has to
// follow with the same namespace. The name is checked here only.
void KQMDefinitionsRendererText::renderNameSpaceBegin(const NameSpace &nameSpace) {
  _checkName("renderNameSpaceBegin", Lexicon::Namespace, nameSpace.name, "its name", nameSpace.name,
             NameRule::Definition);
  _stream << Lexicon::Namespace << " " << nameSpace.name << " " << nameSpace.uuid.curlyBracedGuidString()
          << " {\n\n";
}

void KQMDefinitionsRendererText::renderNameSpaceEnd(const NameSpace &nameSpace) {
  _stream << "}; // ns " << nameSpace.name << "\n\n";
}

void KQMDefinitionsRendererText::renderConcept(const std::shared_ptr<KQMConcept> &concept_,
                                               const NameSpace &nameSpace) {
  const std::string definition = concept_->typeName.representation();
  _checkName("renderConcept", Lexicon::Concept, definition, "its name", concept_->typeName.name(),
             NameRule::Type);
  _checkDocumentation("renderConcept", Lexicon::Concept, definition, concept_->documentation);
  _renderDocumentation(concept_->documentation);
  _stream << Lexicon::Concept << " " << concept_->typeName.name();
  // A parent is optional. Its name is written as seen from nameSpace, while the concept's own name
  // stands bare, because it is declared inside that namespace.
  if (concept_->parent)
    _stream << " " << Lexicon::Isa << " " << concept_->parent->typeName.representationIn(nameSpace);
  _stream << ";";
  _renderRuntimeId(concept_->runtimeId);
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderClub(const std::shared_ptr<KQMClub> &club,
                                            const NameSpace &nameSpace) {
  const std::string definition = club->typeName.representation();
  _checkName("renderClub", Lexicon::Club, definition, "its name", club->typeName.name(), NameRule::Type);
  _checkDocumentation("renderClub", Lexicon::Club, definition, club->documentation);
  _renderDocumentation(club->documentation);
  _stream << Lexicon::Club << " " << club->typeName.name() << ";";
  _renderRuntimeId(club->runtimeId);
  if (!club->members.empty()) {
    // Ends the club's line, which may finish with the runtime id comment; without this the first
    // membership would become part of that comment.
    _stream << "\n";
    const std::string clubName = club->typeName.representationIn(nameSpace);
    for (size_t i = 0; i < club->members.size(); ++i) {
      // Breaks go between memberships only, because _renderSpaces ends the last one.
      if (i > 0)
        _stream << "\n";
      _stream << Lexicon::Membership << " " << clubName << " "
              << club->members[i]->typeName.representationIn(nameSpace) << ";";
    }
  }
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderEnumeration(const std::shared_ptr<KQMEnumeration> &enumeration,
                                                   const NameSpace &) {
  const std::string definition = enumeration->typeName.representation();
  const std::string operation = "renderEnumeration";
  _checkName(operation, Lexicon::Enumeration, definition, "its name", enumeration->typeName.name(),
             NameRule::Type);
  _checkDocumentation(operation, Lexicon::Enumeration, definition, enumeration->documentation);
  if (enumeration->cases.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Enumeration, definition,
                                          "it has no cases, and KQM refuses an empty enum");
  // Goes over the cases once before writing, so a bad last case does not leave the start of an
  // enum in the stream.
  for (const auto &c : enumeration->cases) {
    _checkName(operation, Lexicon::Enumeration, definition, "its case", c->name, NameRule::Plain);
    // Uses _checkText and not _checkDocumentation because the documentation of cases is written
    // whatever renderDocumentation says, so it has to be checked in both settings.
    _checkText(operation, Lexicon::Enumeration, definition, "the documentation of its case " + c->name,
               c->documentation);
  }
  _renderDocumentation(enumeration->documentation);
  _stream << Lexicon::Enumeration << " " << enumeration->typeName.name() << " {";
  _renderRuntimeId(enumeration->runtimeId);
  const auto &cases = enumeration->cases;
  if (!cases.empty()) {
    _stream << "\n";
    for (size_t i = 0; i < cases.size(); ++i) {
      if (!cases[i]->documentation.empty())
        _stream << "  " << _docString(cases[i]->documentation) << "\n";
      // The comma separates the cases and does not follow the last one: cases A and B give "A,"
      // and "B".
      _stream << "  " << cases[i]->name << (i + 1 < cases.size() ? "," : "") << "\n";
    }
  } else if (_configuration->renderRuntimeId) {
    // The comment runs to the end of its line: the closing brace goes below it.
    _stream << "\n";
  }
  _stream << "};";
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderStructure(const std::shared_ptr<KQMStructure> &structure,
                                                 const NameSpace &nameSpace) {
  const std::string definition = structure->typeName.representation();
  const std::string operation = "renderStructure";
  _checkName(operation, Lexicon::Structure, definition, "its name", structure->typeName.name(),
             NameRule::Type);
  _checkDocumentation(operation, Lexicon::Structure, definition, structure->documentation);
  const auto &fields = structure->fields;
  if (fields.empty())
    throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Structure, definition,
                                          "it has no fields, and KQM refuses an empty struct");
  // Every field is checked before the first line is written.
  std::string body;
  for (const auto &field : fields) {
    _checkName(operation, Lexicon::Structure, definition, "its field", field->name, NameRule::Member);
    // Refused because the text would lose the difference between a default that was stored and one
    // that was never given.
    if (field->storedTypeDefault)
      throw KQMErrors::unwritableDefinition(Component, operation, Lexicon::Structure, definition,
                                            "the default of its field " + field->name +
                                                " equals its type's default, which KQM text does not store");
    _checkDocumentation(operation, Lexicon::Structure, definition, field->documentation);
    _checkType(operation, Lexicon::Structure, definition, *field->type);
    if (_configuration->renderDocumentation && !field->documentation.empty())
      body += "  " + _docString(field->documentation) + "\n";
    std::string defaultText;
    // The none test must come first: it also covers a null default, which the call below would
    // dereference. With a default of 1.5 the field line ends in " = 1.5;", without one just in
    // ";".
    if (!kqmTextIsNone(field->defaultValue.get()) && !kqmTextIsEmptyCollection(*field))
      defaultText =
          " = " + _literalText(*field->defaultValue, field->name, Lexicon::Structure + " " + definition);
    body += "  " + field->type->representationIn(nameSpace) + " " + field->name + defaultText + ";\n";
  }
  _renderDocumentation(structure->documentation);
  _stream << Lexicon::Structure << " " << structure->typeName.name() << " {";
  _renderRuntimeId(structure->runtimeId);
  // The line break ends the opening line, and with it the runtime id comment if there is one; the
  // field lines in body bring their own.
  _stream << "\n" << body << "};";
  _renderSpaces();
}

void KQMDefinitionsRendererText::renderAttachment(const std::shared_ptr<KQMAttachment> &attachment,
                                                  const NameSpace &nameSpace) {
  // The namespace the attachment belongs to, which the block below opens. The key and document
  // types are spelled relative to the nameSpace argument instead, and the two need not be the
  // same.
  const NameSpace &own = attachment->typeName.nameSpace();
  const std::string definition = attachment->typeName.representation();
  const std::string operation = "renderAttachment";
  _checkName(operation, Lexicon::Namespace, own.name, "its name", own.name, NameRule::Definition);
  _checkName(operation, Lexicon::Attachment, definition, "its name", attachment->typeName.name(),
             NameRule::Plain);
  _checkDocumentation(operation, Lexicon::Attachment, definition, attachment->documentation);
  _checkType(operation, Lexicon::Attachment, definition, *attachment->documentType);
  _stream << "// Definition \n";
  _stream << Lexicon::Namespace << " " << own.name << " " << own.uuid.curlyBracedGuidString() << " {\n\n";
  _renderDocumentation(attachment->documentation);
  _stream << Lexicon::Attachment << "<" << attachment->keyType->representationIn(nameSpace) << ", "
          << attachment->documentType->representationIn(nameSpace) << "> " << attachment->typeName.name()
          << ";";
  _renderRuntimeId(attachment->runtimeId);
  // The break before the brace keeps it out of the runtime id comment. The block opened above is
  // closed here, so no call to renderNameSpaceEnd belongs to it.
  _stream << "\n\n};\n\n";
}

// Writes a whole block, from the opening line to the closing brace. The inspector is not used
// here; it is handed down to _renderPrototype, which needs it to spell parameter types.
void KQMDefinitionsRendererText::renderFunctionPool(
    const std::shared_ptr<KQMFunctionPool> &pool, const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  _stream << Lexicon::FunctionPool << " " << pool->name << " " << pool->uuid.curlyBracedGuidString()
          << " {\n\n";
  for (const auto &function : pool->functions)
    _renderFunction(function, inspector);
  _stream << "};";
  _renderSpaces();
}

// Has the same layout as a function pool, but goes through _renderAttachmentFunction, which can
// put the mutable keyword before a prototype.
void KQMDefinitionsRendererText::renderAttachmentFunctionPool(
    const std::shared_ptr<KQMAttachmentFunctionPool> &pool,
    const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(pool->documentation);
  _stream << Lexicon::AttachmentFunctionPool << " " << pool->name << " " << pool->uuid.curlyBracedGuidString()
          << " {\n\n";
  for (const auto &function : pool->functions)
    _renderAttachmentFunction(function, inspector);
  _stream << "};";
  _renderSpaces();
}

void KQMDefinitionsRendererText::_renderFunction(const std::shared_ptr<KQMFunction> &function,
                                                 const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(function->documentation);
  _renderPrototype(function->prototype, inspector);
  _stream << ";";
  _renderSpaces();
}

void KQMDefinitionsRendererText::_renderAttachmentFunction(
    const std::shared_ptr<KQMAttachmentFunction> &function,
    const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _renderDocumentation(function->documentation);
  // The keyword belongs to the declaration, so it comes after the documentation and directly
  // before the return type.
  if (function->isMutable)
    _stream << Lexicon::Mutable << " ";
  _renderPrototype(function->prototype, inspector);
  _stream << ";";
  _renderSpaces();
}

// Writes the prototype without the closing semicolon, which both callers add. With no parameters
// the name is followed by "()".
void KQMDefinitionsRendererText::_renderPrototype(const std::shared_ptr<KQMFunctionPrototype> &prototype,
                                                  const std::shared_ptr<KQMDefinitionsInspector> &inspector) {
  _stream << prototype->returnType->representation() << " " << prototype->name << "(";
  for (size_t i = 0; i < prototype->parameters.size(); ++i) {
    if (i > 0)
      _stream << ", ";
    _stream << prototype->parameters[i].type->representationInGlobal(inspector) << " "
            << prototype->parameters[i].name;
  }
  _stream << ")";
}

// Returns a copy of what has been written so far and clears nothing, so later render calls add to
// the same text.
std::string KQMDefinitionsRendererText::str() const { return _stream.str(); }

} // namespace Tavik
