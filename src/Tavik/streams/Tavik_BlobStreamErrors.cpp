/*
 * Builds the blob stream's errors: two for calls made in the wrong state, two for byte counts that
 * do not add up.
 */
#include "Tavik_BlobStreamErrors.h"

namespace Tavik::BlobStreamErrors {

const std::string Domain = "BlobStreamErrors";

Error isClosed(const std::string &component) {
  return Error::make(component, Domain, 0, "the blob stream is closed.");
}

Error notClosed(const std::string &component) {
  return Error::make(component, Domain, 1, "the blob stream is not closed.");
}

// Closing a 10-byte stream after 4 bytes reports 6 missing for the expected size of 10.
Error missingBytes(const std::string &component, uint64_t missing, uint64_t expectedSize) {
  return Error::make(component, Domain, 2,
                     "missing " + std::to_string(missing) + " bytes to close the stream" +
                         " for the expected size of " + std::to_string(expectedSize) + " bytes.");
}

// Here size is the refused piece alone, not the total appended.
Error tooManyBytes(const std::string &component, uint64_t size, uint64_t remaining) {
  return Error::make(component, Domain, 3,
                     "appending " + std::to_string(size) + " bytes exceeds the " + std::to_string(remaining) +
                         " bytes remaining in the stream.");
}

} // namespace Tavik::BlobStreamErrors
