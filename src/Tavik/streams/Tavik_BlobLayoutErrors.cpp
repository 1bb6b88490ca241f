/*
 * Builds the errors for malformed layouts and for blobs that do not fit their layout, each with
 * its own code in one shared domain.
 */
#include "Tavik_BlobLayoutErrors.h"

namespace Tavik::BlobLayoutErrors {

const std::string Domain = "BlobLayoutErrors";

// With an element size of 12 and a blob size of 100, the message says that 100 is not a multiple
// of 12.
Error sizeMismatch(const std::string &component, uint64_t elementByteCount, uint64_t blobByteCount) {
  return Error::make(component, Domain, 0,
                     "the size of the blob " + std::to_string(blobByteCount) +
                         " is not a multiple of the size of an element " + std::to_string(elementByteCount) +
                         ".");
}

Error missingLayoutComponent(const std::string &component, const std::string &representation) {
  return Error::make(component, Domain, 1, "the component specifier is missing in " + representation + ".");
}

Error unknownLayoutDataType(const std::string &component, const std::string &dataTypeName) {
  return Error::make(component, Domain, 2, "the data type " + dataTypeName + " is unknown.");
}

// The upper bound of 255 comes from the uint8_t that holds the count, so 0 is the only value left
// to refuse.
Error unexpectedLayoutComponents(const std::string &component) {
  return Error::make(component, Domain, 3, "the layout component must be in range [1, 255].");
}

// Takes the two factors, not their product, which may not fit in 64 bits.
Error tooManyElements(const std::string &component, uint64_t count, uint64_t elementByteCount) {
  return Error::make(component, Domain, 4,
                     "a blob of " + std::to_string(count) + " elements of size " +
                         std::to_string(elementByteCount) + " is too large.");
}

} // namespace Tavik::BlobLayoutErrors
