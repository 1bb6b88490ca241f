/*
 * Words the failures of blob packs, one code per kind under a single Domain, with the region name
 * or reason pasted in as given.
 */
#include "Tavik_BlobPackErrors.h"

namespace Tavik::BlobPackErrors {

const std::string Domain = "BlobPackErrors";

Error noSuchRegion(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 0, "no such region " + name + ".");
}

// The closing full stop is added here, so a reason comes without one.
Error notABlobPack(const std::string &component, const std::string &reason) {
  return Error::make(component, Domain, 1, "the blob content is not a BlobPack: " + reason + ".");
}

Error packTooLarge(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 2, "the region " + name + " does not fit in a blob.");
}

} // namespace Tavik::BlobPackErrors
