/*
 * Builds the errors of the KQM conversions. Each public builder words its own message, turning
 * domains and type names into text where needed, and passes it with a fixed code to the local
 * make, which adds the operation and the shared Domain. The component comes from the caller, so
 * the same fault can be reported under different components.
 */
#include "Tavik_KQMConvertErrors.h"

#include "Tavik_KQMLiteralDomain.h"
#include "Tavik_TypeName.h"

namespace Tavik::KQMConvertErrors {

const std::string Domain = "KQMConverterErrors";

namespace {

// The one place that adds the closing " [operation].", so builders pass their text without a final
// full stop. The text "unsupported type T" with the operation "f" gives "unsupported type T [f].".
Error make(const std::string &component, const std::string &operation, int64_t code,
           const std::string &text) {
  return Error::make(component, Domain, code, text + " [" + operation + "].");
}

} // namespace

Error unsupportedType(const std::string &component, const std::string &operation,
                      const std::string &typeText) {
  return make(component, operation, 0, "unsupported type " + typeText);
}

Error unsupportedAttachmentKeyType(const std::string &component, const std::string &operation,
                                   const std::string &typeText) {
  return make(component, operation, 1, "unsupported attachment key type " + typeText);
}

Error unexpectedLiteralDomain(const std::string &component, const std::string &operation,
                              KQMLiteralDomain found, KQMLiteralDomain expected) {
  // Both domains have the same type, so a call that swaps found and expected would still compile
  // and report the mismatch backwards.
  return make(component, operation, 10,
              "expected literal domain " + StringHelper::str(expected) + ", got " + StringHelper::str(found));
}

Error notALiteralValue(const std::string &component, const std::string &operation,
                       const std::string &literalText) {
  return make(component, operation, 11, "the literal " + literalText + " is not a literal value");
}

Error notALiteralList(const std::string &component, const std::string &operation,
                      const std::string &literalText) {
  return make(component, operation, 12, "the literal " + literalText + " is not a literal list");
}

Error unexpectedLiteralListLength(const std::string &component, const std::string &operation,
                                  const std::string &literalText, uint64_t found, uint64_t expected) {
  // With found 2, expected 3 and the literal text "(1, 2)" the message starts "expected a literal
  // list of length 3, got 2 (1, 2)".
  return make(component, operation, 13,
              "expected a literal list of length " + std::to_string(expected) + ", got " +
                  std::to_string(found) + " " + literalText);
}

Error malformedLiteral(const std::string &component, const std::string &operation,
                       const std::string &literalText, KQMLiteralDomain domain) {
  return make(component, operation, 14,
              "malformed literal " + literalText + " of domain " + StringHelper::str(domain));
}

Error unheldDefaultItem(const std::string &component, const std::string &operation,
                        const std::string &structureText, const std::string &fieldName,
                        const std::string &itemTypeText) {
  return make(component, operation, 15,
              "the default of field " + fieldName + " of struct " + structureText +
                  " has no form in a KQM model: inside a list, a KQM model holds a value of type " +
                  itemTypeText + " only as its type's default");
}

Error unheldDefault(const std::string &component, const std::string &operation,
                    const std::string &structureText, const std::string &fieldName,
                    const std::string &reason) {
  // reason is placed after the colon as it comes, so it should read as the end of the sentence and
  // carry no full stop of its own.
  return make(component, operation, 15,
              "the default of field " + fieldName + " of struct " + structureText +
                  " has no form in a KQM model: " + reason);
}

Error unresolvedTypeName(const std::string &component, const std::string &operation,
                         const TypeName &typeName) {
  return make(component, operation, 12, "the typeName " + typeName.representation() + " is not resolved");
}

} // namespace Tavik::KQMConvertErrors
