/*
 * Builds the errors that containers and boxes raise, without throwing them. Each builder words its
 * own text and picks a code, then passes both to one local helper, which adds the context and the
 * shared domain. Texts that show a value, a type or a position get them from that object's own
 * textual form, so those objects must be usable when the error is built.
 */
#include "Tavik_ContainerErrors.h"

#include "Tavik_Type.h"
#include "Tavik_TypeTextHelper.h"
#include "Tavik_Value.h"

namespace Tavik::ContainerErrors {

const std::string Domain = "ContainerErrors";

namespace {

// The one place that closes a message: the text "Index 5 is out of range" with context "at"
// becomes "Index 5 is out of range [at].". Texts passed in therefore carry no final period.
Error make(const std::string &component, const std::string &context, int64_t code, const std::string &text) {
  return Error::make(component, Domain, code, text + " [" + context + "].");
}

} // namespace

Error indexOutOfRange(const std::string &component, const std::string &context, uint64_t index) {
  return make(component, context, -2, "Index " + std::to_string(index) + " is out of range");
}

// Keeps the code of the one-index overload and prints the numbers in the order given: 2 and 7 read
// "Index (2, 7) is out of range".
Error indexOutOfRange(const std::string &component, const std::string &context, uint64_t first,
                      uint64_t second) {
  return make(component, context, -2,
              "Index (" + std::to_string(first) + ", " + std::to_string(second) + ") is out of range");
}

// Shares -2 with the index errors, so only the text tells an empty container from a bad index.
Error empty(const std::string &component, const std::string &context) {
  return make(component, context, -2, "container is empty");
}

// The key is dereferenced for its text, so it must not be null.
Error keyNotFound(const std::string &component, const std::string &context,
                  const std::shared_ptr<const Value> &key) {
  return make(component, context, -1, "Key " + key->representation() + " not found");
}

// Code 0 is an error code like the others here, so a zero code does not mean success.
Error unexpectedNullValue(const std::string &component, const std::string &context) {
  return make(component, context, 0, "Unexpected null value");
}

Error unexpectedNulCharacter(const std::string &component, const std::string &context) {
  return make(component, context, 1, "Unexpected NUL character in a string");
}

Error unwrapEmpty(const std::string &component, const std::string &context,
                  const std::shared_ptr<Type> &type) {
  return make(component, context, 10, "Try to unwrap empty " + TypeTextHelper::representation(type.get()));
}

// The value must not be null, since its representation opens the message.
Error notInContainer(const std::string &component, const std::string &context,
                     const std::shared_ptr<const Value> &value) {
  return make(component, context, 20, value->representation() + " not in container");
}

Error containsItself(const std::string &component, const std::string &context) {
  return make(component, context, 21, "Container cannot contain itself");
}

// The count is printed as it was requested; no element needs to exist for this error.
Error sizePastMemory(const std::string &component, const std::string &context, uint64_t count,
                     const Type &type) {
  return make(component, context, 22,
              "A " + TypeTextHelper::representation(&type) + " of " + std::to_string(count) +
                  " elements is past what memory holds");
}

Error positionNotFound(const std::string &component, const std::string &context, const UUId &position) {
  return make(component, context, 30, "Position " + position.curlyBracedGuidString() + " not found");
}

Error positionAlreadyDefined(const std::string &component, const std::string &context, const UUId &position) {
  return make(component, context, 31, "Position " + position.curlyBracedGuidString() + " is ready defined");
}

Error noElementAtPosition(const std::string &component, const std::string &context, const UUId &position) {
  return make(component, context, 32, "no element at position " + position.curlyBracedGuidString());
}

} // namespace Tavik::ContainerErrors
