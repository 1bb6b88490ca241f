/*
 * Builds, without throwing it, the error for a database file whose schema does not fit commits.
 */
#include "Tavik_SQLiteTableCommitErrors.h"

namespace Tavik::SQLiteTableCommitErrors {

const std::string Domain = "SQLiteCommitErrors";

Error sqlTableSchema(const std::string &component, const std::string &name,
                     const std::filesystem::path &path) {
  // native() puts the path in unquoted, unlike streaming it; name ends the message in brackets.
  return Error::make(component, Domain, 0,
                     "The SQL schema of " + path.native() + " is not compatible with commit" + " [" + name +
                         "].");
}

} // namespace Tavik::SQLiteTableCommitErrors
