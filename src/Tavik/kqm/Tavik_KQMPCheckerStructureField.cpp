/*
 * Checks the fields of structures: that there are some, that their names are free and unique, and
 * that a default value fits the type of its field. The default value check descends through type
 * and literal side by side: containers and structures demand lists, named types are looked up
 * through the inspector, and primitives are tested at the leaves. A helper that finds a mismatch
 * reports it and returns null, which ends that branch while its siblings are still checked. The
 * descent also writes to the literals, storing the number kind and normalized text of floats and
 * doubles.
 */
#include "Tavik_KQMPCheckerStructureField.h"

#include "Tavik_StringHelper.h"

#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMPHelper.h"
#include "Tavik_Lexicon.h"
#include "Tavik_NumericParser.h"

#include <Token.h>

#include <charconv>
#include <map>
#include <sstream>

namespace Tavik::KQMP {

// Hands over one structure at a time with its own fields, so the checks below compare names within
// a single structure and the same field name may recur in another.
void CheckerStructureField::check(const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &structure : definitions().structures) {
    check(structure, structure->fields, report);
  }
}

void CheckerStructureFieldEmpty::check(const std::shared_ptr<NodeStructure> &structure,
                                       const std::vector<std::shared_ptr<StructureField>> &fields,
                                       const std::shared_ptr<KQMParseReport> &report) {
  if (fields.empty()) {
    // With no field to point at, the error is placed on the name of the structure.
    placeError(*_builder, report, structure->identifierToken,
               "The struct " + structure->identifier() + " is empty.");
  }
}

void CheckerStructureFieldReserved::check(const std::shared_ptr<NodeStructure> &structure,
                                          const std::vector<std::shared_ptr<StructureField>> &fields,
                                          const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &field : fields) {
    // Fields are held to isReserved, the same test as function names, rather than to
    // isCppReserved, which applies to parameters.
    if (Lexicon::isReserved(field->identifier())) {
      std::ostringstream message;
      Helper::useReservedIdentifier(message << "The field " << field->identifier() << " of struct "
                                            << structure->identifier());
      placeError(*_builder, report, field->identifierToken, message.str());
    }
  }
}

void CheckerStructureFieldAlreadyDefined::check(const std::shared_ptr<NodeStructure> &structure,
                                                const std::vector<std::shared_ptr<StructureField>> &fields,
                                                const std::shared_ptr<KQMParseReport> &report) {
  // Local to one call, so it starts empty for each structure. The fields x, y, x, x give two
  // errors, both pointing back to the first x.
  std::map<std::string, std::shared_ptr<StructureField>> first;
  for (const auto &field : fields) {
    auto [it, inserted] = first.emplace(field->identifier(), field);
    if (!inserted) {
      // The place is worked out in the first field's own part.
      placeError(*_builder, report, field->identifierToken,
                 "The field " + field->identifier() + " of struct " + structure->identifier() +
                     " is already defined" + placeOf(*_builder, it->second->identifierToken));
    }
  }
}

// ---- default values -------------------------------------------------------------------

namespace {
// Lists and single values each carry their own token, so both casts are tried. A null literal or
// another kind yields nullptr, which _error passes on as the place.
const antlr4::Token *tokenOf(const std::shared_ptr<Literal> &literal) {
  if (auto list = std::dynamic_pointer_cast<LiteralList>(literal)) {
    return list->token;
  }
  if (auto value = std::dynamic_pointer_cast<LiteralValue>(literal)) {
    return value->token;
  }
  return nullptr;
}

// A whole integer as written: an optional minus and decimal digits only, so
// that a fraction or exponent is never cut off silently.
bool isWholeInteger(const std::string &text) {
  // "-12" starts at index 1 and passes. "" and "-" have no digit left and fail at once, while
  // "1.5", "1e3" and "+1" fail at their first character that is no digit.
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (i == text.size()) {
    return false;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
  }
  return true;
}

} // namespace

void CheckerStructureFieldDefaultValue::check(const std::shared_ptr<NodeStructure> &structure,
                                              const std::vector<std::shared_ptr<StructureField>> &fields,
                                              const std::shared_ptr<KQMParseReport> &report) {
  for (const auto &field : fields) {
    // A field without a default is skipped whatever its type, so types that refuse all literals
    // can still be used for fields.
    if (field->defaultValue) {
      _check(structure, report, field->defaultValue, field->type);
    }
  }
}

// The error goes to the literal passed in, so a wrong member deep inside a nested list is marked
// itself and not the whole default.
void CheckerStructureFieldDefaultValue::_error(const Report &report, const LiteralPtr &literal,
                                               const std::string &message) {
  placeError(*_builder, report, tokenOf(literal), message);
}

void CheckerStructureFieldDefaultValue::_check(const std::shared_ptr<NodeStructure> &structure,
                                               const Report &report, const LiteralPtr &literal,
                                               const std::shared_ptr<Node> &type) {
  // The type picks the branch and the literal is then measured against it. Keys and variants
  // refuse whatever literal is given; a type that matches no branch passes without an error.
  if (auto key = std::dynamic_pointer_cast<NodeTypeKey>(type)) {
    _error(report, literal, "the type key<T> where T=" + key->elementIdentifier + " cannot be initialized.");
  } else if (auto vec = std::dynamic_pointer_cast<NodeTypeVec>(type)) {
    // A vec of size 3 needs a list of exactly three members. With another length the helper has
    // already reported and returned null, so the members are not tested as well.
    if (auto list = _checkLiteralListSize(report, literal, static_cast<uint64_t>(vec->size))) {
      for (const auto &member : list->members) {
        _checkTypeReferencePrimitive(report, member, vec->elementIdentifier);
      }
    }
  } else if (auto mat = std::dynamic_pointer_cast<NodeTypeMat>(type)) {
    // The outer list holds the columns and each inner list the rows: 2 columns and 3 rows take two
    // lists of three numbers. A column of the wrong length is reported and the next one is still
    // checked.
    if (auto columns = _checkLiteralListSize(report, literal, static_cast<uint64_t>(mat->columns))) {
      for (const auto &column : columns->members) {
        if (auto rows = _checkLiteralListSize(report, column, static_cast<uint64_t>(mat->rows))) {
          for (const auto &member : rows->members) {
            _checkTypeReferencePrimitive(report, member, mat->elementIdentifier);
          }
        }
      }
    }
  } else if (auto tuple = std::dynamic_pointer_cast<NodeTypeTuple>(type)) {
    // The length must be compared first, because the loop uses one index for both the member types
    // and the literals.
    if (auto list = _checkLiteralListSize(report, literal, tuple->types.size())) {
      for (size_t i = 0; i < tuple->types.size(); ++i) {
        _check(structure, report, list->members[i], tuple->types[i]);
      }
    }
  } else if (auto optional = std::dynamic_pointer_cast<NodeTypeOptional>(type)) {
    // An optional adds no list level: its default is written just like one of the element type.
    _check(structure, report, literal, optional->elementType);
  } else if (auto vector = std::dynamic_pointer_cast<NodeTypeVector>(type)) {
    // No length is demanded, so an empty list passes. Members are checked independently and one
    // list can give several errors; sets and xarrays below follow the same pattern.
    if (auto list = _checkLiteralList(report, literal)) {
      for (const auto &member : list->members) {
        _check(structure, report, member, vector->elementType);
      }
    }
  } else if (auto set = std::dynamic_pointer_cast<NodeTypeSet>(type)) {
    if (auto list = _checkLiteralList(report, literal)) {
      for (const auto &member : list->members) {
        _check(structure, report, member, set->elementType);
      }
    }
  } else if (auto xarray = std::dynamic_pointer_cast<NodeTypeXArray>(type)) {
    // The default of an xarray is one list whose members are its elements; no shape is read from
    // it.
    if (auto list = _checkLiteralList(report, literal)) {
      for (const auto &member : list->members) {
        _check(structure, report, member, xarray->elementType);
      }
    }
  } else if (auto map = std::dynamic_pointer_cast<NodeTypeMap>(type)) {
    if (auto list = _checkLiteralList(report, literal)) {
      for (const auto &member : list->members) {
        // A map is written as a list of lists of two, key first and element second. An entry of
        // another length is reported and skipped, and the remaining entries are still checked.
        if (auto pair = _checkLiteralListSize(report, member, 2)) {
          _check(structure, report, pair->members[0], map->keyType);
          _check(structure, report, pair->members[1], map->elementType);
        }
      }
    }
  } else if (auto variant = std::dynamic_pointer_cast<NodeTypeVariant>(type)) {
    std::ostringstream message;
    Helper::notInitaliziable(message, variant->identifier());
    _error(report, literal, message.str());
  } else if (auto reference = std::dynamic_pointer_cast<NodeTypeReference>(type)) {
    _checkTypeReference(structure, report, literal, reference);
  }
}

void CheckerStructureFieldDefaultValue::_checkTypeReference(const std::shared_ptr<NodeStructure> &structure,
                                                            const Report &report, const LiteralPtr &literal,
                                                            const std::shared_ptr<NodeTypeReference> &type) {
  // A type name is looked up from the namespace of the structure that declares the field, which is
  // why the structure is passed down through the whole descent.
  auto result = _inspector->query(type->typeIdentifier, structure->nameSpace);
  // A name that resolves to none of the kinds handled here adds no error in this check.
  if (result.isPrimitive()) {
    _checkTypeReferencePrimitive(report, literal, result.name);
  } else if (result.isKnown() && result.isAny()) {
    std::ostringstream message;
    Helper::notInitaliziable(message, Lexicon::Any);
    _error(report, literal, message.str());
  } else if (result.isStructure()) {
    _checkTypeReferenceStructure(report, literal, result.asStructure());
  } else if (result.isEnumeration()) {
    _checkTypeReferenceEnumeration(report, literal, result.asEnumeration());
  }
}

void CheckerStructureFieldDefaultValue::_checkTypeReferenceStructure(
    const Report &report, const LiteralPtr &literal, const std::shared_ptr<NodeStructure> &target) {
  // The list must give a value for each field in declared order, even for fields with a default of
  // their own: a structure of three fields takes exactly three members.
  if (auto list = _checkLiteralListSize(report, literal, target->fields.size())) {
    for (size_t i = 0; i < target->fields.size(); ++i) {
      // The target replaces the outer structure here, so the type names of its fields are looked
      // up in its own namespace. Each structure level uses up one list level of the literal, so
      // the descent ends even for a structure that contains itself through an optional.
      _check(target, report, list->members[i], target->fields[i]->type);
    }
  }
}

void CheckerStructureFieldDefaultValue::_checkTypeReferenceEnumeration(
    const Report &report, const LiteralPtr &literal, const std::shared_ptr<NodeEnumeration> &enumeration) {
  auto value = std::dynamic_pointer_cast<LiteralEnumerationCase>(literal);
  // Returning here keeps a literal of the wrong kind to one error, and the search below needs the
  // cast value.
  if (!value) {
    _error(report, literal, "the literal " + literal->literal() + " is in not an enum case.");
    return;
  }
  // Cases are matched by name alone; running through the loop without a match means that the
  // enumeration has no such case.
  for (const auto &c : enumeration->cases) {
    if (c->identifier() == value->value) {
      return;
    }
  }
  _error(report, literal,
         value->literal() + " is in not a case of the enum " + enumeration->identifier() + ".");
}

// Reached from named types and also directly from the elements of vec and mat, which carry the
// name of their primitive. Each branch returns, so that a literal is judged by one rule only.
void CheckerStructureFieldDefaultValue::_checkTypeReferencePrimitive(const Report &report,
                                                                     const LiteralPtr &literal,
                                                                     const std::string &primitive) {
  // void makes no demand on the literal.
  if (primitive == Lexicon::Void) {
    return;
  }
  if (primitive == Lexicon::Bool) {
    // true and false are separate literal classes, so both casts must fail before the literal is
    // refused.
    if (!std::dynamic_pointer_cast<LiteralBoolTrue>(literal) &&
        !std::dynamic_pointer_cast<LiteralBoolFalse>(literal)) {
      _error(report, literal, "the literal " + literal->literal() + " is not a " + Lexicon::Bool + ".");
    }
    return;
  }
  if (primitive == Lexicon::UUId) {
    if (!std::dynamic_pointer_cast<LiteralUUId>(literal)) {
      _error(report, literal, "the literal " + literal->literal() + " is in not an " + Lexicon::UUId + ".");
    }
    return;
  }
  if (primitive == Lexicon::String) {
    if (!std::dynamic_pointer_cast<LiteralString>(literal)) {
      _error(report, literal, "the literal " + literal->literal() + " is not a " + Lexicon::String + ".");
    }
    return;
  }
  // These types cannot be written as a literal, so the kind of the literal is not even looked at.
  if (primitive == Lexicon::BlobId || primitive == Lexicon::CommitId || primitive == Lexicon::Blob) {
    std::ostringstream message;
    Helper::notInitaliziable(message, primitive);
    _error(report, literal, message.str());
    return;
  }
  // This must come before the number check, which would otherwise report the literal of any other
  // primitive as not being a number.
  if (!Lexicon::isNumeric(primitive)) {
    return;
  }
  auto number = _checkLiteralNumber(report, literal);
  if (!number) {
    return;
  }
  const std::string &text = number->value;
  if (primitive == Lexicon::Float) {
    // The normalized text is derived straight from the written text. Kind and text are stored on
    // the literal only on success, so a number out of range keeps what it had.
    if (auto normal = KQMLiteralValue::schemaFloatTextOf(text)) {
      number->numberKind = 1;
      number->normalizedText = std::move(*normal);
    } else {
      _reportLiteralOutOfRange(report, literal, primitive + " (" + NumericParser::floatRangeText() + ")");
    }
    return;
  }
  if (primitive == Lexicon::Double) {
    // Unlike the float branch, this one parses to a value first and then formats that value.
    if (auto value = NumericParser::tryParseDouble(text)) {
      number->numberKind = 2;
      number->normalizedText = KQMLiteralValue::schemaDoubleText(*value);
    } else {
      _reportLiteralOutOfRange(report, literal, primitive);
    }
    return;
  }
  bool fits = false;
  // Text that is no whole integer skips the parsers and leaves fits false, so it gets the same
  // range error as a number that is too large. For uint8, "255" fits and "256" does not, while
  // "1e2" is refused although it equals 100. A minus sign passes this test even for unsigned types
  // and is left to their parser.
  if (isWholeInteger(text)) {
    if (primitive == Lexicon::UInt8) {
      fits = NumericParser::tryParseUInt8(text).has_value();
    } else if (primitive == Lexicon::UInt16) {
      fits = NumericParser::tryParseUInt16(text).has_value();
    } else if (primitive == Lexicon::UInt32) {
      fits = NumericParser::tryParseUInt32(text).has_value();
    } else if (primitive == Lexicon::UInt64) {
      fits = NumericParser::tryParseUInt64(text).has_value();
    } else if (primitive == Lexicon::Int8) {
      fits = NumericParser::tryParseInt8(text).has_value();
    } else if (primitive == Lexicon::Int16) {
      fits = NumericParser::tryParseInt16(text).has_value();
    } else if (primitive == Lexicon::Int32) {
      fits = NumericParser::tryParseInt32(text).has_value();
    } else if (primitive == Lexicon::Int64) {
      fits = NumericParser::tryParseInt64(text).has_value();
    }
  }
  // The integer branches only test the literal; unlike float and double they store nothing on it.
  if (!fits) {
    _reportLiteralOutOfRange(report, literal, primitive);
  }
}

std::shared_ptr<LiteralList> CheckerStructureFieldDefaultValue::_checkLiteralList(const Report &report,
                                                                                  const LiteralPtr &literal) {
  // A null result means that the error has already been reported, so callers just skip the branch
  // and add no message.
  auto list = std::dynamic_pointer_cast<LiteralList>(literal);
  if (!list) {
    std::ostringstream message;
    Helper::isNot(message, "list of literals");
    _error(report, literal, message.str());
  }
  return list;
}

std::shared_ptr<LiteralList>
CheckerStructureFieldDefaultValue::_checkLiteralListSize(const Report &report, const LiteralPtr &literal,
                                                         uint64_t n) {
  auto list = _checkLiteralList(report, literal);
  // Testing list first keeps a literal that is no list to a single error. An empty list is
  // accepted when n is 0, as for a structure without fields.
  if (list && list->members.size() != n) {
    _error(report, literal, "the length of the list must be " + std::to_string(n) + ".");
    return nullptr;
  }
  return list;
}

std::shared_ptr<LiteralNumber>
CheckerStructureFieldDefaultValue::_checkLiteralNumber(const Report &report, const LiteralPtr &literal) {
  // The cast shares the object with the literal instead of copying it, so what the caller stores
  // on the number stays with the parsed default value.
  auto number = std::dynamic_pointer_cast<LiteralNumber>(literal);
  if (!number) {
    _error(report, literal, "the literal " + literal->literal() + " is not a number.");
  }
  return number;
}

void CheckerStructureFieldDefaultValue::_reportLiteralOutOfRange(const Report &report,
                                                                 const LiteralPtr &literal,
                                                                 const std::string &typeName) {
  // typeName goes into the message unchanged, which lets the float branch append its permitted
  // range in brackets.
  _error(report, literal, "the literal " + literal->literal() + " is in not the range of " + typeName + ".");
}

} // namespace Tavik::KQMP
