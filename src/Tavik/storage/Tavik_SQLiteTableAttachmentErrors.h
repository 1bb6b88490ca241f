#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <filesystem>
#include <string>

namespace Tavik {

// Failures of the attachment table of a document database file.
namespace SQLiteTableAttachmentErrors {

extern const std::string Domain; // "SQLiteTableAttachmentErrors"

// code 0: the file lacks the tables of a document database.
Error sqlTableSchema(const std::string &component, const std::string &name,
                     const std::filesystem::path &path);

} // namespace SQLiteTableAttachmentErrors
} // namespace Tavik
