#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <filesystem>
#include <string>

namespace Tavik {

class BlobId;
class UUId;

// Failures of database files as such: where they are, which schema version
// they hold, what they lack.
namespace DatabaseErrors {

extern const std::string Domain; // "DatabaseErrors"

// code 0: a file exists where a new database is to be created.
Error fileExists(const std::string &component, const std::string &operation,
                 const std::filesystem::path &path);
// code 1: no file where a database is to be opened.
Error noSuchFile(const std::string &component, const std::string &operation,
                 const std::filesystem::path &path);
// code 10: the runtime id in its braced form.
Error attachmentNotFound(const std::string &component, const std::string &operation, const UUId &runtimeId);
// code 11: the blob id as 40 hexadecimal digits.
Error missingBlob(const std::string &component, const BlobId &blobId);
// code 20: the stored schema version is not the expected one.
Error unexpectedVersion(const std::string &component, const std::string &operation,
                        const std::string &version, const std::string &expectedVersion);
// code 30.
Error containsDefinitions(const std::string &component, const std::string &operation,
                          const std::string &name);
// code 31: definitions about to be stored whose encoded form reads back as
// another registry, or not at all: they are not stored.
Error definitionsNotReadBack(const std::string &component, const std::string &operation);

} // namespace DatabaseErrors
} // namespace Tavik
