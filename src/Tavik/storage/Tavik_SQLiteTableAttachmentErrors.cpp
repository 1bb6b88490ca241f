/*
 * Builds the error for a database file whose tables do not fit attachments; its text gives the
 * path and, in square brackets, the name passed in.
 */
#include "Tavik_SQLiteTableAttachmentErrors.h"

namespace Tavik::SQLiteTableAttachmentErrors {

const std::string Domain = "SQLiteTableAttachmentErrors";

Error sqlTableSchema(const std::string &component, const std::string &name,
                     const std::filesystem::path &path) {
  return Error::make(component, Domain, 0,
                     "The SQL schema of " + path.native() + " is not compatible with attachments" + " [" +
                         name + "].");
}

} // namespace Tavik::SQLiteTableAttachmentErrors
