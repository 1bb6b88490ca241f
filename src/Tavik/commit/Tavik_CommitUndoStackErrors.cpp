/*
 * Builds the two errors for moving past an end of the undo history, told apart by code under one
 * shared domain.
 */
#include "Tavik_CommitUndoStackErrors.h"

namespace Tavik {
namespace CommitUndoStackErrors {

const std::string Domain = "CommitUndoStackErrors";

Error nothingToUndo(const std::string &component) {
  return Error::make(component, Domain, 0, "Nothing to undo");
}

Error nothingToRedo(const std::string &component) {
  return Error::make(component, Domain, 1, "Nothing to redo");
}

} // namespace CommitUndoStackErrors
} // namespace Tavik
