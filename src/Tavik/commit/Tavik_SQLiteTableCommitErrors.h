#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <filesystem>
#include <string>

namespace Tavik {

// Failures of the commit table of a commit database file.
namespace SQLiteTableCommitErrors {

extern const std::string Domain; // "SQLiteCommitErrors"

// code 0: the file lacks the tables of a commit database.
Error sqlTableSchema(const std::string &component, const std::string &name,
                     const std::filesystem::path &path);

} // namespace SQLiteTableCommitErrors
} // namespace Tavik
