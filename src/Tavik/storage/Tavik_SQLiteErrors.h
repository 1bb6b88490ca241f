#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Error.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace Tavik {

class UUId;

// Failures of the SQLite layer: the connection, its statements and blob
// handles, the metadata rows, the storage tables and the backends'
// transaction rules.
namespace SQLiteErrors {

extern const std::string Domain; // "SQLiteErrors"

// code 0: the library refused to open the file.
Error open(const std::string &component, const std::filesystem::path &path, const std::string &errorText);
// code 1: an operation on a closed connection.
Error isClosed(const std::string &component, const std::string &name);
// code 2: create or open on an open connection.
Error alreadyOpened(const std::string &component);
// code 3: a connection used in another process than the one that opened it
// (after a fork); the message says to open the database again there.
Error otherProcess(const std::string &component, const std::string &name, const std::filesystem::path &path,
                   int64_t openerPid, int64_t currentPid);
// code 4: opening, in a child, a database file that a connection of the
// parent was using (in a transaction, or inside a call on another thread) at
// the fork: the library's record of that connection's locks was copied into
// the child, where nothing will ever release it.
Error inUseAtFork(const std::string &component, const std::string &name, const std::filesystem::path &path,
                  int64_t openerPid);
// code 10: a stored codec name that names no codec.
Error unsupportedCodec(const std::string &component, const std::string &codecName);
// code 20: a transaction begun inside an open one.
Error beginInTransaction(const std::string &component, const std::string &name);
// code 21: commit without an open transaction.
Error commitOutsideTransaction(const std::string &component);
// code 22: a mutation without an open transaction.
Error mutationOutsideTransaction(const std::string &component, const std::string &name);
// code 30: a library call failed; errorText is the library's message.
Error function(const std::string &component, const std::string &name, const std::string &errorText);
// code 31: the library answered SQLITE_BUSY after the busy time-out.
Error busy(const std::string &component, const std::string &name, const std::string &errorText);
// code 32: the library answered SQLITE_FULL: the database file (path) has
// reached its page limit or the disk is full.
Error full(const std::string &component, const std::string &name, const std::string &path,
           const std::string &errorText);
// code 33: the library answered SQLITE_READONLY: a write on a database file
// (path) that was opened read-only.
Error readOnly(const std::string &component, const std::string &name, const std::string &path);
// code 34: the library could not read a database file (path) opened
// read-only, because a writer ended inside a transaction and left a journal
// that only a read-write connection can roll back.
Error needsRecovery(const std::string &component, const std::string &name, const std::string &path);
// code 40: a blob value has another size than the caller expects.
Error blobSizeMismatch(const std::string &component, const std::string &name, int64_t rowId,
                       uint64_t required, uint64_t got);
// code 41: a payload larger than one value can hold (32-bit signed counts, and
// the library's length limit), refused before any statement runs.
Error payloadTooLarge(const std::string &component, const std::string &name, uint64_t size, uint64_t limit);
// code 50: a nil UUId where a valid one is needed.
Error uuIdIsInvalid(const std::string &component, const std::string &name);

// Raises uuIdIsInvalid(component, name) when uuid is the nil UUId.
void checkUUId(const std::string &component, const std::string &name, const UUId &uuid);

} // namespace SQLiteErrors
} // namespace Tavik
