#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_UUId.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class SQLite;
class StreamCodecInstancing;

// The metadata rows of a database file in their decoded forms, and the
// opening of database files. Every write runs inside the caller's transaction.
class SQLiteHelper {
public:
  SQLiteHelper() = delete;

  // Drops the blob rows that nothing reaches (SQLiteTableBlob::
  // dropUnreachableRows), in an immediate transaction of its own, when the
  // file holds any; what opens a file for writing calls it. A failure (a
  // lock held past the busy time-out, a full disk) leaves them to the next
  // open and raises nothing.
  static void dropUnreachableBlobRows(const std::shared_ptr<SQLite> &sqlite);

  // The schema version of the files this runtime writes and reads: "1.2".
  static const std::string Version;

  // An open connection to an existing file.
  static std::shared_ptr<SQLite> open(const std::filesystem::path &path, bool readOnly);
  // Creates the file exclusively, so that an existing file is never touched,
  // and opens it read-write. An existing file raises
  // DatabaseErrors::fileExists(component, "create", path); another failure of
  // the creation raises GeneralErrors::system.
  static std::shared_ptr<SQLite> create(const std::string &component, const std::filesystem::path &path);

  // The six rows of a new database; an empty documentation is stored as
  // "not documented.".
  static void createMetadata(const std::shared_ptr<SQLite> &sqlite,
                             const std::shared_ptr<Definitions const> &definitions,
                             const std::string &documentation,
                             const std::shared_ptr<StreamCodecInstancing> &codec);

  // Makes the tables of a new file (the metadata table, then those
  // createTables makes, in its order) and its metadata rows in one exclusive
  // transaction, rolled back when any step fails.
  static void initializeFile(const std::shared_ptr<SQLite> &sqlite,
                             const std::shared_ptr<Definitions const> &definitions,
                             const std::string &documentation,
                             const std::shared_ptr<StreamCodecInstancing> &codec,
                             const std::function<void()> &createTables);

  // The row's value; a missing row raises SQLiteTableMetadataErrors::metadataIsMissing.
  static Blob readMetadata(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier);
  static std::string codecName(const std::shared_ptr<SQLite> &sqlite);
  static std::string definitionsHexDigest(const std::shared_ptr<SQLite> &sqlite);
  static std::string documentation(const std::shared_ptr<SQLite> &sqlite);
  static std::string version(const std::shared_ptr<SQLite> &sqlite);
  static UUId uuid(const std::shared_ptr<SQLite> &sqlite);
  // The codec the "CodecName" row names exactly; any other name raises
  // SQLiteErrors::unsupportedCodec.
  static std::shared_ptr<StreamCodecInstancing> streamCodecInstancing(const std::shared_ptr<SQLite> &sqlite);
  // Reads "Definitions" before "CodecName".
  static std::shared_ptr<Definitions> definitions(const std::shared_ptr<SQLite> &sqlite);

  // Raises DatabaseErrors::unexpectedVersion(component, name, stored, "1.2")
  // unless the stored version is exactly "1.2".
  static void checkVersion(const std::shared_ptr<SQLite> &sqlite, const std::string &component,
                           const std::string &name);
  // Replaces the "Definitions" and "DefinitionsHexDigest" rows together,
  // once the encoded definitions have read back as the same registry: the
  // reader's error, or DatabaseErrors::definitionsNotReadBack, leaves both
  // rows as they were.
  static void updateDefinitions(const std::shared_ptr<SQLite> &sqlite,
                                const std::shared_ptr<StreamCodecInstancing> &codec,
                                const std::shared_ptr<Definitions const> &definitions);
  static void updateVersion(const std::shared_ptr<SQLite> &sqlite);

private:
  // The definitions encoded with the codec, once they have read back as the
  // same registry; the reader's error or DatabaseErrors::definitionsNotReadBack
  // (operation) otherwise.
  static Blob _readableEncoding(const std::shared_ptr<Definitions const> &definitions,
                                const std::shared_ptr<StreamCodecInstancing> &codec,
                                const std::string &operation);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
