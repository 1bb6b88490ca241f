/*
 * Builds the UUId errors: each function joins the caller's component with the shared Domain and a
 * code of its own, and returns the error for the caller to throw.
 */
#include "Tavik_UUIdErrors.h"

namespace Tavik::UUIdErrors {

const std::string Domain = "UUIdErrors";

Error toLiteral(const std::string &component) {
  return Error::make(component, Domain, 0, "The creation of the literal has failed.");
}

// The refused text enters the message unchanged, so an empty literal leaves two blanks in a row.
Error fromLiteral(const std::string &component, const std::string &literal) {
  return Error::make(component, Domain, 1, "The literal " + literal + " is a malformed UUId.");
}

Error create(const std::string &component) {
  return Error::make(component, Domain, 2, "The creation of a new UUId has failed.");
}

Error isNil(const std::string &component) {
  return Error::make(component, Domain, 3, "The UuidIsNil has failed.");
}

Error equal(const std::string &component) {
  return Error::make(component, Domain, 10, "The UuidEqual has failed.");
}

Error compare(const std::string &component) {
  return Error::make(component, Domain, 11, "The UuidCompare has failed.");
}

} // namespace Tavik::UUIdErrors
