/*
 * Builds the errors for failures of database files, each from the caller's component, the shared
 * domain and a fixed code. The functions return the error and leave throwing it to the caller.
 * Codes are grouped by subject: 0 and 1 for the file, 10 and 11 for content that is not found, 20
 * for the version, 30 and 31 for the definitions.
 */
#include "Tavik_DatabaseErrors.h"

#include "Tavik_BlobId.h"
#include "Tavik_UUId.h"

namespace Tavik::DatabaseErrors {

const std::string Domain = "DatabaseErrors";

Error fileExists(const std::string &component, const std::string &operation,
                 const std::filesystem::path &path) {
  // The concatenation relies on native() being a std::string, as it is on POSIX systems.
  return Error::make(component, Domain, 0, "file " + path.native() + " exists" + " [" + operation + "].");
}

Error noSuchFile(const std::string &component, const std::string &operation,
                 const std::filesystem::path &path) {
  return Error::make(component, Domain, 1, "no such file " + path.native() + " [" + operation + "].");
}

Error attachmentNotFound(const std::string &component, const std::string &operation, const UUId &runtimeId) {
  return Error::make(component, Domain, 10,
                     "attachment with identifier " + runtimeId.curlyBracedGuidString() + " not found" + " [" +
                         operation + "].");
}

Error missingBlob(const std::string &component, const BlobId &blobId) {
  return Error::make(component, Domain, 11, "Missing blob " + blobId.hexString() + ".");
}

Error unexpectedVersion(const std::string &component, const std::string &operation,
                        const std::string &version, const std::string &expectedVersion) {
  // Both versions are plain strings, so swapped arguments would compile: the found one comes first
  // in the parameters but last in the message.
  return Error::make(component, Domain, 20,
                     "expected database version " + expectedVersion + ", got " + version + " [" + operation +
                         "].");
}

Error containsDefinitions(const std::string &component, const std::string &operation,
                          const std::string &name) {
  return Error::make(component, Domain, 30,
                     "The database definitions doesn't contains the definitions of " + name + " [" +
                         operation + "].");
}

Error definitionsNotReadBack(const std::string &component, const std::string &operation) {
  return Error::make(component, Domain, 31,
                     "the definitions do not read back as they were encoded [" + operation + "].");
}

} // namespace Tavik::DatabaseErrors
