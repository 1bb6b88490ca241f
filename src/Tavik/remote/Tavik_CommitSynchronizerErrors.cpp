/*
 * Builds the two errors that refuse a synchronisation, returned rather than thrown, under one
 * shared domain with codes 0 and 1 to tell them apart.
 */
#include "Tavik_CommitSynchronizerErrors.h"

namespace Tavik {
namespace CommitSynchronizerErrors {

const std::string Domain = "CommitSynchronizerErrors";

Error invalidSizeOfPackedBlobs(const std::string &component, uint64_t size, uint64_t maxSize) {
  return Error::make(component, Domain, 0,
                     "invalid size of packed blobs " + std::to_string(size) + ", expected 1 to " +
                         std::to_string(maxSize) + " [make].");
}

Error codecMismatch(const std::string &component, const std::string &codecName,
                    const std::string &receivingCodecName) {
  // The message names the encoding side first and the receiving side second, so the caller must
  // keep that argument order.
  return Error::make(component, Domain, 1,
                     "the commits are encoded with " + codecName + " but the other database uses " +
                         receivingCodecName + " [sync].");
}

} // namespace CommitSynchronizerErrors
} // namespace Tavik
