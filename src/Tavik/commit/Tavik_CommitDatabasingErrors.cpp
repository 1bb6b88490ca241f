/*
 * Builds, without throwing, the error for a closed connection to the server; the caller supplies
 * the component it names.
 */
#include "Tavik_CommitDatabasingErrors.h"

namespace Tavik::CommitDatabasingErrors {

const std::string Domain = "CommitDatabasingErrors";

Error isClosed(const std::string &component) {
  return Error::make(component, Domain, 0, "The connection to the server is closed.");
}

} // namespace Tavik::CommitDatabasingErrors
