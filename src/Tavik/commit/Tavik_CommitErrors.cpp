/*
 * Builds the commit engine's errors, each from the caller's component, the shared domain, a fixed
 * code and a message that carries any ids in hexadecimal. The functions return the error rather
 * than throw it, so the throw belongs to the caller. Callers can match on domain and code, which
 * makes the numbers part of the contract.
 */
#include "Tavik_CommitErrors.h"

#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"

namespace Tavik {

namespace CommitErrors {

const std::string Domain = "CommitErrors";

Error missingCommit(const std::string &component, const CommitId &id) {
  return Error::make(component, Domain, 0, "Missing commit " + id.hexString() + ".");
}

Error missingCommitHeader(const std::string &component, const CommitId &id) {
  return Error::make(component, Domain, 1, "Missing header for commit " + id.hexString() + ".");
}

Error missingCommitData(const std::string &component, const CommitId &id) {
  return Error::make(component, Domain, 2, "Missing data for commit " + id.hexString() + ".");
}

// Both ids have the same type, so swapped arguments still compile: the computed id comes first
// here, although the message prints the expected one first.
Error corruptedCommitData(const std::string &component, const CommitId &computedId,
                          const CommitId &expectedId) {
  return Error::make(component, Domain, 3,
                     "Corrupted Commit data, expect " + expectedId.hexString() + ", got " +
                         computedId.hexString() + ".");
}

// The message does not say which of the two is the ancestor.
Error notMergeableCommits(const std::string &component, const CommitId &id, const CommitId &otherId) {
  return Error::make(component, Domain, 2,
                     "commit " + id.hexString() + " and " + otherId.hexString() +
                         " is not mergeable (one is the ancestor of the other).");
}

Error notAHead(const std::string &component, const CommitId &id) {
  return Error::make(component, Domain, 11, id.hexString() + " is not a head.");
}

Error missingBlob(const std::string &component, const BlobId &blobId) {
  return Error::make(component, Domain, 20, "Missing blob " + blobId.hexString() + ".");
}

Error notDefinitions(const std::string &component) {
  return Error::make(component, Domain, 30,
                     "The Definitions used by the state is not the Database Definitions.");
}

} // namespace CommitErrors
} // namespace Tavik
