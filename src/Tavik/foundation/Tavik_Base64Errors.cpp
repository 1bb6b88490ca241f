/*
 * Builds the error that Base64 raises for text it cannot decode.
 */
#include "Tavik_Base64Errors.h"

namespace Tavik::Base64Errors {

const std::string Domain = "Base64Errors";

Error decoderError(const std::string &component, const std::string &message) {
  return Error::make(component, Domain, 0, message);
}

} // namespace Tavik::Base64Errors
