#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of the remote document-database client. Builders never throw; the
// caller throws what they return.
namespace DatabaseRemoteErrors {

extern const std::string Domain; // "DatabaseRemoteErrors"

// code 0: no database has been selected on the connection;
// "No current database [name].".
Error noCurrentDatabase(const std::string &component, const std::string &name);
// code 10: a call after the connection was closed;
// "The connection to the server is closed.".
Error isClosed(const std::string &component);

} // namespace DatabaseRemoteErrors
} // namespace Tavik
