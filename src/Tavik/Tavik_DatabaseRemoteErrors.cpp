/*
 * Builds the error for a missing current database, with code 0 in its own domain and the given
 * name in brackets.
 */
#include "Tavik_DatabaseRemoteErrors.h"

namespace Tavik::DatabaseRemoteErrors {

const std::string Domain = "DatabaseRemoteErrors";

Error noCurrentDatabase(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 0, "No current database [" + name + "].");
}

} // namespace Tavik::DatabaseRemoteErrors
