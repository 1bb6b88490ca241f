/*
 * Builds the errors of the SQLite layer, each from the caller's component, the shared domain, a
 * fixed code and a message. The factories only return the Error, and the caller throws it;
 * checkUUId is the exception and throws by itself. No two factories share a code, and the codes
 * are grouped by tens: connection state, codec, transaction rules, library results, value sizes,
 * then identifiers.
 */
#include "Tavik_SQLiteErrors.h"

#include "Tavik_UUId.h"

#include <string>

namespace Tavik::SQLiteErrors {

// Constructed during static initialization, so code that runs in another file's static
// initializers cannot count on it being ready.
const std::string Domain = "SQLiteErrors";

Error open(const std::string &component, const std::filesystem::path &path, const std::string &errorText) {
  return Error::make(component, Domain, 0, "open " + path.native() + " failed with error " + errorText + ".");
}

Error isClosed(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 1, "The database in closed [" + name + "]");
}

Error alreadyOpened(const std::string &component) {
  return Error::make(component, Domain, 2, "The database is already opened.");
}

// Both pids have the same type, so swapped arguments still compile: the opener comes first. With
// 100 and 101 the message says opened by process 100, not usable in process 101.
Error otherProcess(const std::string &component, const std::string &name, const std::filesystem::path &path,
                   int64_t openerPid, int64_t currentPid) {
  return Error::make(component, Domain, 3,
                     "The database " + path.native() + " was opened by process " + std::to_string(openerPid) +
                         " and cannot be used in process " + std::to_string(currentPid) +
                         ": a connection is not carried across a fork; open the database again in this "
                         "process [" +
                         name + "].");
}

// Takes only the opener's pid, since the message is meant to be read in the forked child and calls
// that one "this process".
Error inUseAtFork(const std::string &component, const std::string &name, const std::filesystem::path &path,
                  int64_t openerPid) {
  return Error::make(
      component, Domain, 4,
      "The database " + path.native() + " was in use by process " + std::to_string(openerPid) +
          " when this process was forked from it, and the locks it held then stay held here: "
          "open the database in a process started by spawn, or fork while no thread uses it [" +
          name + "].");
}

Error unsupportedCodec(const std::string &component, const std::string &codecName) {
  return Error::make(component, Domain, 10, "The codec " + codecName + " is not supported.");
}

Error beginInTransaction(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 20,
                     "Start a transaction while a transaction is already in progress [" + name + "].");
}

Error commitOutsideTransaction(const std::string &component) {
  return Error::make(component, Domain, 21, "Commit attempt when no transaction is open.");
}

Error mutationOutsideTransaction(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 22, "attempt to mutate when no transaction is open [" + name + "].");
}

// Here name is part of the sentence, not a bracketed suffix: SQLiteBlob passes "read", which gives
// "SQLite function read failed with error ...". The text gets a final period, so errorText needs
// none.
Error function(const std::string &component, const std::string &name, const std::string &errorText) {
  return Error::make(component, Domain, 30,
                     "SQLite function " + name + " failed with error " + errorText + ".");
}

Error busy(const std::string &component, const std::string &name, const std::string &errorText) {
  return Error::make(component, Domain, 31,
                     "Database is busy: command " + name + " failed with error " + errorText + ".");
}

// Here path is a plain string, unlike in open, otherProcess and inUseAtFork, so it goes into the
// message as given.
Error full(const std::string &component, const std::string &name, const std::string &path,
           const std::string &errorText) {
  return Error::make(component, Domain, 32,
                     "Database " + path + " is full: command " + name + " failed with error " + errorText +
                         ".");
}

Error readOnly(const std::string &component, const std::string &name, const std::string &path) {
  return Error::make(component, Domain, 33, "Database " + path + " was opened read-only [" + name + "].");
}

Error needsRecovery(const std::string &component, const std::string &name, const std::string &path) {
  return Error::make(component, Domain, 34,
                     "Database " + path +
                         " needs recovery: a writer ended inside a transaction and left its journal, which a "
                         "read-only open cannot roll back; open it once read-write to recover it [" +
                         name + "].");
}

// The expected size comes before the actual one, and both are uint64_t: required 16 and got 12
// reads "required 16, got 12".
Error blobSizeMismatch(const std::string &component, const std::string &name, int64_t rowId,
                       uint64_t required, uint64_t got) {
  return Error::make(component, Domain, 40,
                     "Blob size mismatch for rowId " + std::to_string(rowId) + " required " +
                         std::to_string(required) + ", got " + std::to_string(got) + " [" + name + "].");
}

// Does no comparison itself: the caller has already found size above limit and passes both for the
// message.
Error payloadTooLarge(const std::string &component, const std::string &name, uint64_t size, uint64_t limit) {
  return Error::make(component, Domain, 41,
                     "Payload of " + std::to_string(size) + " bytes exceeds the limit of " +
                         std::to_string(limit) + " bytes [" + name + "].");
}

Error uuIdIsInvalid(const std::string &component, const std::string &name) {
  return Error::make(component, Domain, 50, name + " attempt to use a invalid uuid.");
}

// Returns silently for a valid uuid, so it can stand as a guard at the top of an operation, before
// anything is changed.
void checkUUId(const std::string &component, const std::string &name, const UUId &uuid) {
  if (!uuid.isValid()) {
    throw uuIdIsInvalid(component, name);
  }
}

} // namespace Tavik::SQLiteErrors
