/*
 * Creates and opens database files and keeps the metadata rows that describe them: codec name,
 * definitions with their digest, documentation, UUID and format version. A new file goes through
 * create, which leaves it without tables, and then initializeFile, which adds tables and metadata
 * in one transaction. The readers go through readMetadata, which throws when a row is missing.
 * Definitions are decoded with the codec that the file itself names, so the two rows must always
 * agree.
 */
#include "Tavik_SQLiteHelper.h"

#include "Tavik_Codec.h"
#include "Tavik_DatabaseErrors.h"
#include "Tavik_DatabaseMetadataId.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_Definitions.h"
#include "Tavik_DefinitionsDecoder.h"
#include "Tavik_DefinitionsEncoder.h"
#include "Tavik_GeneralErrors.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteStatement.h"
#include "Tavik_SQLiteTableBlob.h"
#include "Tavik_SQLiteTableMetadata.h"
#include "Tavik_SQLiteTableMetadataErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StringHelper.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace Tavik {

const std::string SQLiteHelper::Component = "Tavik.SQLiteHelper";

namespace {}

// Written to new files and compared as a whole string by checkVersion: changing it makes that
// check refuse existing files until updateVersion has run on them.
const std::string SQLiteHelper::Version = "1.2";

// Checks neither the version nor the metadata; a caller that depends on them calls checkVersion
// itself.
std::shared_ptr<SQLite> SQLiteHelper::open(const std::filesystem::path &path, bool readOnly) {
  auto sqlite = SQLite::make(path);
  sqlite->open(readOnly);
  return sqlite;
}

std::shared_ptr<SQLite> SQLiteHelper::create(const std::string &component,
                                             const std::filesystem::path &path) {
  // O_EXCL makes the test for an existing file and the creation one step:
  // of two processes creating the same path, one gets the file, the other
  // fileExists, and a file that was there is left as it was.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved at once, because building the message may change errno.
    int error = errno;
    if (error == EEXIST) {
      throw DatabaseErrors::fileExists(component, "create", path);
    }
    throw GeneralErrors::system(component, "create", "open",
                                GeneralErrors::safeStrError(error) + " on " + path.native());
  }
  ::close(fd);
  // The descriptor served only to claim the path. SQLite opens the file again by itself and takes
  // an empty file as a new database.
  auto sqlite = SQLite::make(path);
  try {
    sqlite->open(false);
  } catch (...) {
    // The connection is closed before its file is removed. Removing is right here because O_EXCL
    // proved that this call made the file, and the error_code form keeps a failed removal from
    // replacing the exception under way.
    sqlite->close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw;
  }
  return sqlite;
}

void SQLiteHelper::initializeFile(const std::shared_ptr<SQLite> &sqlite,
                                  const std::shared_ptr<Definitions const> &definitions,
                                  const std::string &documentation,
                                  const std::shared_ptr<StreamCodecInstancing> &codec,
                                  const std::function<void()> &createTables) {
  // Tables and metadata are committed together, so a failure leaves no half-initialized database.
  // createTables runs inside this transaction and must neither begin nor end one.
  sqlite->beginTransactionWithinCall(DatabaseTransactionMode::Exclusive);
  try {
    SQLiteTableMetadata::createTable(sqlite);
    createTables();
    createMetadata(sqlite, definitions, documentation, codec);
    sqlite->commit();
  } catch (...) {
    // Asked first because SQLite ends the transaction by itself on some failures, such as a full
    // disk, and a rollback would then have nothing to undo.
    if (sqlite->inTransaction()) {
      sqlite->rollback();
    }
    throw;
  }
}

void SQLiteHelper::createMetadata(const std::shared_ptr<SQLite> &sqlite,
                                  const std::shared_ptr<Definitions const> &definitions,
                                  const std::string &documentation,
                                  const std::shared_ptr<StreamCodecInstancing> &codec) {
  // Empty documentation is replaced here, so documentation() later returns "not documented." and
  // not an empty string.
  const std::string stored = documentation.empty() ? "not documented." : documentation;
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::CodecName, StringHelper::toBlob(codec->name()));
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::Definitions,
                           _readableEncoding(definitions, codec, "createMetadata"));
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::DefinitionsHexDigest,
                           StringHelper::toBlob(definitions->hexDigest()));
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::Documentation, StringHelper::toBlob(stored));
  // A fresh UUID on each call: running this again on a file would change its identity.
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::UUID,
                           StringHelper::toBlob(UUId::create().uuidString()));
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::Version, StringHelper::toBlob(Version));
}

Blob SQLiteHelper::readMetadata(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier) {
  std::optional<Blob> data = SQLiteTableMetadata::get(sqlite, identifier);
  if (!data) {
    throw SQLiteTableMetadataErrors::metadataIsMissing(Component, identifier);
  }
  // Moves the value out of the local optional; returning *data plainly would copy the blob.
  return std::move(*data);
}

std::string SQLiteHelper::codecName(const std::shared_ptr<SQLite> &sqlite) {
  return StringHelper::fromBlob(readMetadata(sqlite, DatabaseMetadataId::CodecName));
}

// Reads the stored digest without decoding the definitions, so it is right only as long as both
// rows are written together.
std::string SQLiteHelper::definitionsHexDigest(const std::shared_ptr<SQLite> &sqlite) {
  return StringHelper::fromBlob(readMetadata(sqlite, DatabaseMetadataId::DefinitionsHexDigest));
}

std::string SQLiteHelper::documentation(const std::shared_ptr<SQLite> &sqlite) {
  return StringHelper::fromBlob(readMetadata(sqlite, DatabaseMetadataId::Documentation));
}

std::string SQLiteHelper::version(const std::shared_ptr<SQLite> &sqlite) {
  return StringHelper::fromBlob(readMetadata(sqlite, DatabaseMetadataId::Version));
}

UUId SQLiteHelper::uuid(const std::shared_ptr<SQLite> &sqlite) {
  return UUId::parse(StringHelper::fromBlob(readMetadata(sqlite, DatabaseMetadataId::UUID)));
}

// The name comes from the file, so it may be one that this build does not know; that raises
// unsupportedCodec instead of returning null.
std::shared_ptr<StreamCodecInstancing>
SQLiteHelper::streamCodecInstancing(const std::shared_ptr<SQLite> &sqlite) {
  const std::string name = codecName(sqlite);
  auto codec = Codec::query(name);
  if (!codec) {
    throw SQLiteErrors::unsupportedCodec(Component, name);
  }
  return codec;
}

std::shared_ptr<Definitions> SQLiteHelper::definitions(const std::shared_ptr<SQLite> &sqlite) {
  const Blob blob = readMetadata(sqlite, DatabaseMetadataId::Definitions);
  return DefinitionsDecoder::decode(blob, streamCodecInstancing(sqlite));
}

void SQLiteHelper::checkVersion(const std::shared_ptr<SQLite> &sqlite, const std::string &component,
                                const std::string &name) {
  const std::string stored = version(sqlite);
  // Equality only, with no order between versions: a newer file is refused just as an older one
  // is.
  if (stored != Version) {
    throw DatabaseErrors::unexpectedVersion(component, name, stored, Version);
  }
}

Blob SQLiteHelper::_readableEncoding(const std::shared_ptr<Definitions const> &definitions,
                                     const std::shared_ptr<StreamCodecInstancing> &codec,
                                     const std::string &operation) {
  // What the file holds must open again: the encoded registry is read back
  // first, and handed out only when it reads as the same registry (its digest
  // and its encoded form). The reader's own refusal passes out as it is.
  Blob encoded = DefinitionsEncoder::encode(definitions, codec);
  const std::shared_ptr<Definitions const> readBack = DefinitionsDecoder::decode(encoded, codec);
  // Both tests must pass: equal digests alone would not show that encoding the decoded registry
  // gives the same bytes again.
  if (readBack->hexDigest() != definitions->hexDigest() ||
      DefinitionsEncoder::encode(readBack, codec) != encoded) {
    throw DatabaseErrors::definitionsNotReadBack(Component, operation);
  }
  return encoded;
}

// codec must be the one named in the file, since the CodecName row is not rewritten here. The
// encoding is checked before the first set, so a refusal leaves both rows untouched. The two
// writes belong in one transaction of the caller, or a reader could see new definitions with the
// old digest.
void SQLiteHelper::updateDefinitions(const std::shared_ptr<SQLite> &sqlite,
                                     const std::shared_ptr<StreamCodecInstancing> &codec,
                                     const std::shared_ptr<Definitions const> &definitions) {
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::Definitions,
                           _readableEncoding(definitions, codec, "updateDefinitions"));
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::DefinitionsHexDigest,
                           StringHelper::toBlob(definitions->hexDigest()));
}

// Changes the version row and nothing else; any conversion of the tables has to be done by the
// caller.
void SQLiteHelper::updateVersion(const std::shared_ptr<SQLite> &sqlite) {
  SQLiteTableMetadata::set(sqlite, DatabaseMetadataId::Version, StringHelper::toBlob(Version));
}

// Cleanup that may fail without harm: a std::exception, for instance from a busy or read-only
// file, is swallowed and the rows stay.
void SQLiteHelper::dropUnreachableBlobRows(const std::shared_ptr<SQLite> &sqlite) {
  try {
    // A look that takes no write lock first: most files hold no such row.
    SQLiteStatement statement(sqlite->db());
    // '.' is the character right after '-' in ASCII, so this range is exactly the prefix "grow-":
    // "grow-7" is in, "grow" and "grow.a" are out.
    statement.prepare("SELECT 1 FROM kq_blob WHERE identifier >= 'grow-' AND identifier < 'grow.' LIMIT 1");
    if (!statement.step()) {
      return;
    }
    // Ends the read before the transaction begins, so that the statement is not still active when
    // the write lock is requested.
    statement.finalize();
    sqlite->beginTransactionWithinCall(DatabaseTransactionMode::Immediate);
    try {
      SQLiteTableBlob::dropUnreachableRows(sqlite);
      sqlite->commit();
    } catch (...) {
      if (sqlite->inTransaction()) {
        sqlite->rollback();
      }
      throw;
    }
  } catch (const std::exception &) {
    // left to the next open
  }
}

} // namespace Tavik
