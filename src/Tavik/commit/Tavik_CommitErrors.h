#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

class BlobId;
class CommitId;

// Failures of the commit engine about commits. No builder takes an operation
// name: every message ends with a full stop.
namespace CommitErrors {

extern const std::string Domain; // "CommitErrors"

Error missingCommit(const std::string &component, const CommitId &id);       // code 0
Error missingCommitHeader(const std::string &component, const CommitId &id); // code 1
Error missingCommitData(const std::string &component, const CommitId &id);   // code 2
// code 3: a stored commit whose recomputed id differs from its name.
Error corruptedCommitData(const std::string &component, const CommitId &computedId,
                          const CommitId &expectedId);
// code 2 as well: one commit is the ancestor of the other.
Error notMergeableCommits(const std::string &component, const CommitId &id, const CommitId &otherId);
Error notAHead(const std::string &component, const CommitId &id);      // code 11
Error missingBlob(const std::string &component, const BlobId &blobId); // code 20
Error notDefinitions(const std::string &component);                    // code 30

} // namespace CommitErrors
} // namespace Tavik
