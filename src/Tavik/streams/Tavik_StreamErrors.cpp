/*
 * Builds the Error values of the stream area. The functions return an Error and throw nothing
 * themselves, so raising it is left to the caller. They share one domain and differ by code, and
 * all but isNotOpened end their message with the operation in square brackets.
 */
#include "Tavik_StreamErrors.h"

namespace Tavik::StreamErrors {

// Paired with the code, this is what tells one failure from another, so a code must stay unique
// within this file.
const std::string Domain = "StreamErrors";

Error isNotOpened(const std::string &component, const std::string &path) {
  return Error::make(component, Domain, 0, "fail to open a stream for " + path + ".");
}

Error isEnded(const std::string &component, const std::string &operation) {
  return Error::make(component, Domain, 1, "Stream is ended [" + operation + "].");
}

Error prematureEndOfStream(const std::string &component, const std::string &operation) {
  return Error::make(component, Domain, 2, "Prematurely reached the end of the stream [" + operation + "].");
}

Error writeFailed(const std::string &component, const std::string &operation) {
  return Error::make(component, Domain, 3, "Failed to write the stream [" + operation + "].");
}

Error nestingTooDeep(const std::string &component, const std::string &operation, uint64_t limit) {
  return Error::make(component, Domain, 4,
                     "the data nests deeper than " + std::to_string(limit) + " levels [" + operation + "].");
}

// count is in elements because the byte size is what does not fit: 2^61 elements of 8 bytes would
// need 2^64 bytes.
Error sizeOverflow(const std::string &component, const std::string &operation, uint64_t count) {
  return Error::make(component, Domain, 5,
                     "the size of " + std::to_string(count) + " elements overflows 64 bits [" + operation +
                         "].");
}

Error tooManyZeroSized(const std::string &component, const std::string &operation, uint64_t count,
                       uint64_t limit) {
  return Error::make(component, Domain, 6,
                     "the data holds " + std::to_string(count) +
                         " values that take no byte, past the limit of " + std::to_string(limit) + " [" +
                         operation + "].");
}

// std::to_string takes the byte as an integer, so token 200 appears as "200" and not as a
// character.
Error unknownToken(const std::string &component, uint8_t token, const std::string &operation) {
  return Error::make(component, Domain, 10,
                     "Unknown token " + std::to_string(token) + " [" + operation + "].");
}

// Both names are strings, so swapping got and expected still compiles and only turns the message
// round.
Error unexpectedToken(const std::string &component, const std::string &got, const std::string &expected,
                      const std::string &operation) {
  return Error::make(component, Domain, 11,
                     "Expected token " + expected + ", got " + got + " [" + operation + "].");
}

} // namespace Tavik::StreamErrors
