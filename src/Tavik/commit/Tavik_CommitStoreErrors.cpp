/*
 * Builds the errors for store operations that cannot go on. Each function pairs this domain with
 * its own code and ends the message with the caller's context, as in "No state specified [undo]."
 */
#include "Tavik_CommitStoreErrors.h"

namespace Tavik {
namespace CommitStoreErrors {

const std::string Domain = "CommitStoreErrors";

Error noDatabase(const std::string &component, const std::string &context) {
  return Error::make(component, Domain, 0, "No database specified [" + context + "].");
}

Error noState(const std::string &component, const std::string &context) {
  return Error::make(component, Domain, 1, "No state specified [" + context + "].");
}

Error dispatchEnded(const std::string &component, const std::string &context) {
  return Error::make(component, Domain, 2, "Dispatch ended, no change accepted [" + context + "].");
}

} // namespace CommitStoreErrors
} // namespace Tavik
