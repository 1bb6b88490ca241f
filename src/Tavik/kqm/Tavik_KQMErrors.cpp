/*
 * Turns the names and reasons a caller passes into Error values: each public builder fixes a
 * numeric code and a sentence, then hands both to one local helper that adds the domain and the
 * operation. Nothing here inspects a model; the caller has already decided what is wrong. The
 * header repeats the codes only as comments, so a changed code must be changed there too.
 */
#include "Tavik_KQMErrors.h"

namespace Tavik::KQMErrors {

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this unit.
const std::string Domain = "KQMErrors";

namespace {

// Callers pass text without a final full stop, because the suffix supplies it after the bracket.
Error make(const std::string &component, const std::string &operation, int64_t code,
           const std::string &text) {
  return Error::make(component, Domain, code, text + " [" + operation + "].");
}

} // namespace

Error unhandledType(const std::string &component, const std::string &operation, const std::string &subject) {
  return make(component, operation, 0, "Unhandled type " + subject);
}

Error unknownValue(const std::string &component, const std::string &operation, const std::string &subject) {
  return make(component, operation, 1, "Unknown value for type " + subject);
}

Error notAReference(const std::string &component, const std::string &operation) {
  return make(component, operation, 2, "the type is not a TypeReference");
}

Error unknownPrimitiveIdentifier(const std::string &component, const std::string &operation,
                                 const std::string &identifier) {
  return make(component, operation, 3, "Unknown primitive type " + identifier);
}

Error missingRuntimeId(const std::string &component, const std::string &operation, const std::string &kind,
                       const std::string &name) {
  return make(component, operation, 10, "missing runtimeId for " + kind + " " + name);
}

// Both names are plain strings, so swapping them still compiles: name "B" with parent "A" reads
// "the parent A of concept B".
Error unknownParent(const std::string &component, const std::string &operation, const std::string &name,
                    const std::string &parent) {
  return make(component, operation, 11,
              "the parent " + parent + " of concept " + name + " is not a concept of the model");
}

Error unhandledLiteral(const std::string &component, const std::string &operation,
                       const std::string &subject) {
  return make(component, operation, 20, "Unhandled literal for " + subject);
}

Error unwritableLiteral(const std::string &component, const std::string &operation,
                        const std::string &literalText, const std::string &fieldName) {
  return make(component, operation, 21,
              "the literal " + literalText + " of field " + fieldName + " has no form in KQM text");
}

// Shares code 21 with the shorter overload, so only the text tells them apart.
Error unwritableLiteral(const std::string &component, const std::string &operation,
                        const std::string &literalText, const std::string &fieldName,
                        const std::string &definition, const std::string &reason) {
  return make(component, operation, 21,
              "the literal " + literalText + " of field " + fieldName + " of " + definition +
                  " has no form in KQM text: " + reason);
}

// The kind opens the sentence as given: "struct", "S" and "no fields" yield "struct S has no form
// in KQM text: no fields", then the suffix.
Error unwritableDefinition(const std::string &component, const std::string &operation,
                           const std::string &kind, const std::string &name, const std::string &reason) {
  return make(component, operation, 22, kind + " " + name + " has no form in KQM text: " + reason);
}

} // namespace Tavik::KQMErrors
