#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <string>

namespace Tavik {

// Failures of the metadata rows of a database file.
namespace SQLiteTableMetadataErrors {

extern const std::string Domain; // "SQLiteTableMetadataErrors"

// code 0: the row named name is missing.
Error metadataIsMissing(const std::string &component, const std::string &name);

} // namespace SQLiteTableMetadataErrors
} // namespace Tavik
