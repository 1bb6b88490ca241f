/*
 * Each builder returns an Error under one shared domain, with the rejected text first in the
 * message and the operation in brackets at its end; nothing is thrown here. Codes 0 to 2 report
 * text of the wrong form, and 10 reports a value that its target kind cannot hold.
 */
#include "Tavik_NumericParserErrors.h"

namespace Tavik::NumericParserErrors {

const std::string Domain = "NumberParserErrors";

Error notAnUnsignedInteger(const std::string &component, const std::string &operation,
                           const std::string &text) {
  return Error::make(component, Domain, 0, text + " is not in a unsigned integer" + " [" + operation + "].");
}

Error notAnInteger(const std::string &component, const std::string &operation, const std::string &text) {
  return Error::make(component, Domain, 1, text + " is not in a integer" + " [" + operation + "].");
}

Error notAReal(const std::string &component, const std::string &operation, const std::string &text) {
  return Error::make(component, Domain, 2, text + " is not in a real" + " [" + operation + "].");
}

// Text "300", kind "uint8_t" and operation "read" give "300 is not in the range of uint8_t
// [read]."
Error outOfRange(const std::string &component, const std::string &operation, const std::string &text,
                 const std::string &kind) {
  return Error::make(component, Domain, 10,
                     text + " is not in the range of " + kind + " [" + operation + "].");
}

} // namespace Tavik::NumericParserErrors
