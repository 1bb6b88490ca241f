/*
 * Builds the Error values for faults in types, their definitions and their encoded forms. Each
 * builder puts its arguments into a message and returns the error; throwing it is left to the
 * caller. Builders in the TypeErrors namespace go through one local make, which adds the shared
 * domain, and through small text helpers that give types, ids and operations the same look
 * everywhere. The two panic builders at the end belong to another namespace and call Error::make
 * themselves. Nothing is kept between calls, so they can be called in any order.
 */
#include "Tavik_TypeErrors.h"

#include "Tavik_Attachment.h"
#include "Tavik_FunctionPrototype.h"
#include "Tavik_PanicErrors.h"
#include "Tavik_StringHelper.h"
#include "Tavik_Type.h"
#include "Tavik_TypeClub.h"
#include "Tavik_TypeCode.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeTextHelper.h"

namespace Tavik::TypeErrors {

// Codes are read together with this domain. They are grouped by tens: from 0 abstractions, 10
// concepts, 20 clubs, 30 enumerations, 40 fields, 50 numeric types and size limits, 60 fixed
// sizes, 70 variants, 80 registration, 90 lookups, 100 function prototypes, 110 type mismatches
// and 120 reserved terms. Some codes serve several builders, so a code alone does not always name
// one builder.
const std::string Domain = "TypeErrors";

namespace {

// The one place where TypeErrors attaches its domain; a builder that called Error::make directly
// would have to repeat it.
Error make(const std::string &component, int64_t code, const std::string &message) {
  return Error::make(component, Domain, code, message);
}

// Builders print what they are given; a null argument is named, never dereferenced.
std::string text(const Type *type) { return TypeTextHelper::representation(type); }
std::string text(const TypePtr &type) { return text(type.get()); }
// A concept is a Type too, but this exact match wins over a conversion to the general overload.
std::string text(const std::shared_ptr<TypeConcept> &t) {
  return t ? t->representation() : std::string("null");
}
std::string text(const std::shared_ptr<TypeClub> &t) { return t ? t->representation() : std::string("null"); }
std::string braced(const UUId &id) { return id.curlyBracedGuidString(); }
// Supplies the final period as well as the operation, so a message that uses it must not end with
// its own: for operation make, the tail is " [make]." with a leading space.
std::string closing(const std::string &operation) { return " [" + operation + "]."; }

} // namespace

Error expectedAbstractionType(const std::string &component, const std::string &operation,
                              const TypePtr &type) {
  return make(component, 0,
              "expected a concept, a club or any_concept, got " + text(type) + closing(operation));
}

// The one type is printed twice, first wrapped in key<> as the wanted form and then bare as the
// given one: for a type T, "expected key<T>, got T".
Error expectedAbstractionKey(const std::string &component, const std::string &operation,
                             const TypePtr &type) {
  return make(component, 1, "expected key<" + text(type) + ">, got " + text(type) + closing(operation));
}

// Takes no operation, so the message carries its own period instead of calling closing.
Error conceptWithoutParent(const std::string &component, const std::shared_ptr<TypeConcept> &concept_) {
  return make(component, 10, "the concept " + text(concept_) + " has no parent.");
}

// The first concept is the supposed descendant and the second the supposed ancestor. Both have the
// same type, so swapped arguments would compile and reverse the statement.
Error notAConceptDescendant(const std::string &component, const std::shared_ptr<TypeConcept> &concept_,
                            const std::shared_ptr<TypeConcept> &other) {
  return make(component, 11,
              "the concept " + text(concept_) + " is not a descendant of " + text(other) + ".");
}

Error notAClubMember(const std::string &component, const std::shared_ptr<TypeClub> &club,
                     const std::shared_ptr<TypeConcept> &concept_) {
  return make(component, 20,
              "the concept " + text(concept_) + " is not a member of club " + text(club) + ".");
}

Error lockClubDefinitions(const std::string &component, const std::shared_ptr<TypeClub> &club) {
  return make(component, 21, "failed to get the Definitions from the club " + text(club) + ".");
}

Error alreadyDefinedEnumerationCaseName(const std::string &component, const std::string &caseName) {
  return make(component, 30, "the case " + caseName + " is already defined.");
}

// The limit is spelled out in the text, while the check uses MaxCases in the enumeration code; a
// change to one needs the same change to the other.
Error tooManyEnumerationCase(const std::string &component) {
  return make(component, 31, "the enum cases are limited to 256.");
}

Error emptyEnumeration(const std::string &component, const std::string &operation,
                       const std::string &enumName) {
  return make(component, 32, "the enum " + enumName + " requires at least one case" + closing(operation));
}

// Takes the enumeration as finished text, so the caller chooses how it is printed. The case name
// may be the word null, which TypeEnumeration::index passes for a null case.
Error undefinedEnumerationCaseName(const std::string &component, const std::string &operation,
                                   const std::string &enumText, const std::string &caseName) {
  return make(component, 33,
              "the case " + caseName + " is not defined for enum " + enumText + closing(operation));
}

// std::to_string promotes the byte to an integer, so index 65 is printed as 65 and not as the
// letter A.
Error invalidEnumerationIndex(const std::string &component, const std::string &operation,
                              const std::string &enumText, uint8_t index) {
  return make(component, 34,
              "the index " + std::to_string(index) + " is not defined for enum " + enumText +
                  closing(operation));
}

// Shares code 34 with the index error above; only the wording tells a bad value from a bad index.
Error invalidEnumerationValue(const std::string &component, const std::string &operation,
                              const std::string &enumText, uint8_t value) {
  return make(component, 34,
              "the value " + std::to_string(value) + " is not an enum case of " + enumText +
                  closing(operation));
}

Error alreadyDefinedFieldName(const std::string &component, const std::string &fieldName) {
  return make(component, 40, "the field " + fieldName + " is already defined.");
}

Error undefinedFieldName(const std::string &component, const std::string &structText,
                         const std::string &fieldName) {
  return make(component, 41, "the field " + fieldName + " is not defined in struct " + structText + ".");
}

Error unsupportedFieldDefaultValueType(const std::string &component, const std::string &fieldName,
                                       const TypePtr &type) {
  return make(component, 42,
              "the type " + text(type) + " for field " + fieldName +
                  " does not support default value initialization.");
}

Error unsupportedFieldType(const std::string &component, const std::string &fieldName, const TypePtr &type) {
  return make(component, 43, "the type " + text(type) + " for field " + fieldName + " is not supported.");
}

// Prints the description instead of the representation that text would give. The two differ for an
// enumeration, whose description lists its cases before its name.
Error notANumericType(const std::string &component, const std::string &operation, const TypePtr &type) {
  const std::string description = TypeTextHelper::description(type.get());
  return make(component, 50, "the type " + description + " is not a numeric type" + closing(operation));
}

// The parameters come as given, then expected, but the message prints them the other way round.
// Both are a TypeCode, so a swapped call would compile and report the opposite.
Error unexpectedTypeCode(const std::string &component, const std::string &operation, TypeCode given,
                         TypeCode expected) {
  return make(component, 51,
              "expected element type " + StringHelper::str(expected) + ", got " + StringHelper::str(given) +
                  " for " + operation + ".");
}

// The matrix is named from its parts, with columns before rows: element type T with 3 columns and
// 2 rows prints as mat<T, 3, 2>.
Error matSizeOverflow(const std::string &component, const std::string &operation, const TypePtr &elementType,
                      uint64_t columns, uint64_t rows) {
  return make(component, 52,
              "the size of mat<" + text(elementType) + ", " + std::to_string(columns) + ", " +
                  std::to_string(rows) + "> overflows 64 bits" + closing(operation));
}

// The reading side of code 53; dimensionTooLargeToWrite uses the same code for values on their way
// out.
Error dimensionTooLarge(const std::string &component, const std::string &operation, uint64_t dimension,
                        uint64_t limit) {
  return make(component, 53,
              "the dimension " + std::to_string(dimension) + " read from outside passes the limit of " +
                  std::to_string(limit) + closing(operation));
}

// Prints the two factors and not their product, which might not fit in 64 bits. Columns come
// first: 300 columns and 200 rows print as 300 x 200.
Error elementCountTooLarge(const std::string &component, const std::string &operation, uint64_t columns,
                           uint64_t rows, uint64_t limit) {
  return make(component, 54,
              "the " + std::to_string(columns) + " x " + std::to_string(rows) +
                  " elements read from outside pass the limit of " + std::to_string(limit) +
                  closing(operation));
}

Error dimensionTooLargeToWrite(const std::string &component, const std::string &operation, uint64_t dimension,
                               uint64_t limit) {
  return make(component, 53,
              "the dimension " + std::to_string(dimension) + " to be written passes the limit of " +
                  std::to_string(limit) + " that readers take" + closing(operation));
}

// The writing side of code 54. Its wording names the readers' limit, which tells it apart from the
// error for elements being read.
Error elementCountTooLargeToWrite(const std::string &component, const std::string &operation,
                                  uint64_t columns, uint64_t rows, uint64_t limit) {
  return make(component, 54,
              "the " + std::to_string(columns) + " x " + std::to_string(rows) +
                  " elements to be written pass the limit of " + std::to_string(limit) +
                  " that readers take" + closing(operation));
}

// The type is a reference and so cannot be null, unlike the pointers most builders accept.
Error defaultTooLarge(const std::string &component, const std::string &operation, const Type &type,
                      uint64_t bytes, uint64_t limit) {
  return make(component, 55,
              "the default value of " + text(&type) + " would hold " + std::to_string(bytes) +
                  " bytes in place, past the limit of " + std::to_string(limit) + closing(operation));
}

// For a call that adds up several defaults. Here bytes is what these count values add together,
// and total is what the whole call would hold. With count 3, bytes 300, total 500 and limit 400,
// the message says that the call would hold 500 bytes, past the limit of 400, and that 3 default
// values add 300.
Error defaultTooLarge(const std::string &component, const std::string &operation, const Type &type,
                      uint64_t count, uint64_t bytes, uint64_t total, uint64_t limit) {
  // One value that makes up the whole total needs no breakdown, so the shorter message is used. A
  // count of 1 with other bytes in the total still gets the long one.
  if (count == 1 && bytes == total)
    return defaultTooLarge(component, operation, type, bytes, limit);
  const std::string defaults = count == 1 ? "the default value of " + text(&type)
                                          : std::to_string(count) + " default values of " + text(&type);
  return make(component, 55,
              "the defaults of this call would hold " + std::to_string(total) +
                  " bytes in place, past the limit of " + std::to_string(limit) + ": " + defaults +
                  (count == 1 ? " adds " : " add ") + std::to_string(bytes) + closing(operation));
}

Error formTooLarge(const std::string &component, const std::string &operation, const std::string &formWord,
                   const Type &type, uint64_t size, uint64_t limit) {
  // The largest 64-bit value is taken as a floor and not an exact size, so it is printed with "at
  // least"; one less is printed as it is.
  const std::string bytes = size == UINT64_MAX ? "at least " + std::to_string(size) : std::to_string(size);
  return make(component, 56,
              "the " + formWord + " form of " + text(&type) + " would take " + bytes +
                  " bytes, past the limit of " + std::to_string(limit) + closing(operation));
}

Error notFixedSize(const std::string &component, const std::string &operation, const TypePtr &type) {
  return make(component, 60, text(type) + " is not a type with a fixed size" + closing(operation));
}

// The general overflow error, for a type that exists as an object; matSizeOverflow has its own
// code 52 and works from an element type and two dimensions.
Error sizeOverflow(const std::string &component, const std::string &operation, const TypePtr &type) {
  return make(component, 61, "the size of " + text(type) + " overflows 64 bits" + closing(operation));
}

Error emptyVariantTypes(const std::string &component) {
  return make(component, 70, "a variant expect at least on type.");
}

// The count is 64 bits wide, so it can report a number far beyond the 256 that a one-byte index
// can address.
Error tooManyVariantTypes(const std::string &component, uint64_t count) {
  return make(component, 71, "variant types are limited to 256, got " + std::to_string(count) + " .");
}

Error duplicateVariantType(const std::string &component, const std::string &operation, const TypePtr &type) {
  return make(component, 72, "the type " + text(type) + " is already used" + closing(operation));
}

Error notAVariantIndex(const std::string &component, const std::string &operation, const TypePtr &variant,
                       uint8_t index) {
  return make(component, 73,
              "the index " + std::to_string(index) + " is not a member of variant " + text(variant) +
                  closing(operation));
}

// The counterpart of notAVariantIndex for a lookup by type. The variant comes before the type, and
// both are a TypePtr, so the compiler will not catch a swap.
Error notAVariantMember(const std::string &component, const std::string &operation, const TypePtr &variant,
                        const TypePtr &type) {
  return make(component, 74,
              "the type " + text(type) + " is not a member of variant " + text(variant) + closing(operation));
}

Error registerInGlobalNameSpace(const std::string &component, const std::string &operation) {
  return make(component, 80, "try to register a type in the global namespace" + closing(operation));
}

// The quotes make an empty identifier visible: it prints as '' where it would otherwise vanish
// from the sentence.
Error invalidIdentifier(const std::string &component, const std::string &operation,
                        const std::string &kindWord, const std::string &identifier) {
  return make(component, 81,
              "the identifier '" + identifier + "' is invalid for a " + kindWord + " definition" +
                  closing(operation));
}

Error alreadyDefinedRuntimeId(const std::string &component, const std::string &operation,
                              const std::string &kindWord, const UUId &runtimeId,
                              const std::string &definitionName) {
  return make(component, 82,
              "the runtime ID " + braced(runtimeId) + " is already registered for the definition of a " +
                  kindWord + " named " + definitionName + closing(operation));
}

// The differences follow the closing period as a sentence of their own. The separating space is
// added only when there are some, so an empty string leaves no trailing blank.
Error alreadyDefinedTypeName(const std::string &component, const std::string &operation,
                             const TypeName &typeName, const std::string &kindWord,
                             const std::string &differences) {
  return make(component, 83,
              "the type " + typeName.representation() + " is already registered for a " + kindWord +
                  closing(operation) + (differences.empty() ? std::string() : " " + differences));
}

Error alreadyDefinedAttachment(const std::string &component, const std::string &operation,
                               const TypePtr &keyType, const std::string &attachmentName) {
  return make(component, 84,
              "an attachment<K, D> " + attachmentName + " " + " where K is " + text(keyType) +
                  " is already registered" + closing(operation));
}

// The id is printed with the kind of definition that was looked for, since an id that finds
// nothing has no name to show.
Error unregisteredRuntimeId(const std::string &component, const std::string &operation, const UUId &runtimeId,
                            const std::string &kindWord) {
  return make(component, 85, "unregistered " + kindWord + " " + braced(runtimeId) + closing(operation));
}

namespace {
// Has no period at its end because both users append closing, which adds the operation and then
// the period.
const char *const Corrupted =
    "This means that definitions are globally corrupted and the ecosystem is no longer sustainable";
}

// Both types are printed beside the id, because the id they share cannot tell them apart.
Error conflictInDefinitions(const std::string &component, const std::string &operation, const UUId &runtimeId,
                            const TypePtr &type, const TypePtr &other) {
  return make(component, 86,
              "The type " + text(type) + " and the type " + text(other) +
                  " differ in definition but use the same runtime ID " + braced(runtimeId) + "." + Corrupted +
                  closing(operation));
}

// The attachment form of the conflict above, with the same code 86. There is no text helper for
// attachments, so the null test is written out here for both.
Error conflictInAttachmentDefinition(const std::string &component, const std::string &operation,
                                     const UUId &runtimeId, const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<Attachment> &other) {
  const std::string first = attachment ? attachment->description() : std::string("null");
  const std::string second = other ? other->description() : std::string("null");
  return make(component, 86,
              "The attachment " + first + " and the attachment " + second + " " +
                  "differ in definition but use the same runtime ID " + braced(runtimeId) + "." + Corrupted +
                  closing(operation));
}

// Also code 86, but for one subject whose id is not the expected one. The given id comes first in
// the parameters and last in the message.
Error mismatchRuntimeId(const std::string &component, const std::string &operation,
                        const std::string &subject, const UUId &given, const UUId &expected) {
  return make(component, 86,
              "mismatch runtime ID for " + subject + " " + "expected " + braced(expected) + ", " + "got " +
                  braced(given) + closing(operation));
}

Error collectorDefinitions(const std::string &component, const std::string &operation) {
  return make(component, 88,
              "the collector is not used by the definitions from which it was created" + closing(operation));
}

Error unknownTypeName(const std::string &component, const std::string &operation, const TypeName &typeName) {
  return make(component, 90, "Unknown type name id " + typeName.representation() + closing(operation));
}

Error unknownAttachmentIdentifier(const std::string &component, const std::string &operation,
                                  const std::string &identifier) {
  return make(component, 91, "Unknown attachment identifier " + identifier + closing(operation));
}

// The kind of pool is passed in as a word, so one builder and one code 92 serve them all.
Error unknownPoolUUID(const std::string &component, const std::string &operation, const std::string &poolKind,
                      const UUId &poolId) {
  return make(component, 92, "Unknown " + poolKind + " " + "uuid " + braced(poolId) + closing(operation));
}

// Either prototype may be null and is then printed as the word null. As in the other mismatch
// errors, given precedes expected in the parameters but follows it in the message.
Error unexpectedFunctionPrototype(const std::string &component, const std::string &operation,
                                  const std::shared_ptr<FunctionPrototype> &given,
                                  const std::shared_ptr<FunctionPrototype> &expected) {
  const std::string g = given ? given->representation() : std::string("null");
  const std::string e = expected ? expected->representation() : std::string("null");
  return make(component, 100, "expected function prototype " + e + ", " + "got " + g + closing(operation));
}

// Forwards to the raw pointer overload, so both share one wording. The pointer is only read during
// the call, while the caller's shared pointer keeps the type alive.
Error unexpectedType(const std::string &component, const std::string &operation, const TypePtr &given,
                     const TypePtr &expected) {
  return unexpectedType(component, operation, given, expected.get());
}

Error unexpectedType(const std::string &component, const std::string &operation, const TypePtr &given,
                     const Type *expected) {
  return make(component, 110, "expected " + text(expected) + ", got " + text(given) + closing(operation));
}

// For an expectation that is put in words and not held as a type object; the code is still 110, so
// callers can treat all three overloads alike.
Error unexpectedType(const std::string &component, const std::string &operation, const TypePtr &given,
                     const std::string &expected) {
  return make(component, 110, "expected " + expected + ", got " + text(given) + closing(operation));
}

// The error for a missing type where one is required; TypeEnumeration::make uses it for a null
// descriptor and the concept sort for a null map entry.
Error unexpectedNullType(const std::string &component, const std::string &operation) {
  return make(component, 111, "expected a type, got null" + closing(operation));
}

Error reservedTerm(const std::string &component, const std::string &term, const std::string &usage) {
  return make(component, 120, "the  term " + term + " is a reserved for " + usage + ".");
}

} // namespace Tavik::TypeErrors

namespace Tavik::PanicErrors {

// The Domain used here cannot be the TypeErrors one, which lies in a sibling namespace that name
// lookup does not search. The numbering therefore starts again at 0, and the local helpers for
// text and closing are out of reach, so the message is written out in full.
Error unhandledType(const std::string &component, const std::string &operation,
                    const std::shared_ptr<Type> &type) {
  // A null type reaches here only through a caller's own fault; name it rather than crash.
  const std::string text = TypeTextHelper::representation(type.get());
  return Error::make(component, Domain, 0, "Panic: unhandled type " + text + " [" + operation + "].");
}

// For a code that a switch or similar choice does not cover. Only the code is at hand, so it is
// printed in place of a type.
Error unhandledTypeCode(const std::string &component, const std::string &operation, TypeCode code) {
  return Error::make(component, Domain, 1,
                     "Panic: unhandled type code " + StringHelper::str(code) + " [" + operation + "].");
}

} // namespace Tavik::PanicErrors
