/*
 * Gathers the blob ids found in the opcodes of a commit state's evaluated actions or of a mutable
 * state's own mutations.
 */
#include "Tavik_BlobIdCollector.h"

#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_ValueProgram.h"

namespace Tavik {

std::set<BlobId> BlobIdCollector::collect(const std::shared_ptr<CommitState const> &state) {
  if (!state) {
    throw ContainerErrors::unexpectedNullValue(Component, "collect");
  }
  std::set<BlobId> blobIds;
  for (const auto &action : state->evalActions()) {
    // An id used by several actions ends up in the set once.
    blobIds.merge(collect(action->program()->allOpcodes()));
  }
  blobIds.erase(BlobId::Invalid());
  return blobIds;
}

std::set<BlobId> BlobIdCollector::collect(const std::shared_ptr<CommitMutableState const> &state) {
  if (!state) {
    throw ContainerErrors::unexpectedNullValue(Component, "collect");
  }
  std::set<BlobId> blobIds = collect(state->mutations()->allOpcodes());
  // CommitDatabase::commitMutations looks up each id returned here, so an invalid id left in would
  // be checked as if it were a blob.
  blobIds.erase(BlobId::Invalid());
  return blobIds;
}

} // namespace Tavik
