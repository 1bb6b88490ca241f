/*
 * Builds the error for a metadata row that is missing, putting its name into the message.
 */
#include "Tavik_SQLiteTableMetadataErrors.h"

namespace Tavik::SQLiteTableMetadataErrors {

const std::string Domain = "SQLiteTableMetadataErrors";

Error metadataIsMissing(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 0, "Metadata " + name + " is missing.");
}

} // namespace Tavik::SQLiteTableMetadataErrors
