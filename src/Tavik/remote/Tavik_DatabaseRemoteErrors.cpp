/*
 * Builds the errors of the remote client under one domain, adding to the missing-database message
 * the name of the refused call.
 */
#include "Tavik_DatabaseRemoteErrors.h"

namespace Tavik::DatabaseRemoteErrors {

const std::string Domain = "DatabaseRemoteErrors";

Error noCurrentDatabase(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 0, "No current database [" + name + "].");
}

Error isClosed(const std::string &component) {
  return Error::make(component, Domain, 10, "The connection to the server is closed.");
}

} // namespace Tavik::DatabaseRemoteErrors
