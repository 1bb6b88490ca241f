/*
 * Builds the error for a codec name that the registry does not know.
 */
#include "Tavik_CodecErrors.h"

namespace Tavik::CodecErrors {

const std::string Domain = "CodecErrors";

Error unknownCodecName(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 0, "unknown codec named " + name + ".");
}

} // namespace Tavik::CodecErrors
