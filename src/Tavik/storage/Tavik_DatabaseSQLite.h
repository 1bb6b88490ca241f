#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Databasing.h"
#include "Tavik_Key.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Tavik {

class SQLite;
class StreamCodecInstancing;

// The local document backend over one SQLite file (or an in-memory database)
// holding "kq_metadata", "kq_blob" and "kq_attachment". Each document is
// stored encoded with the database's codec, one row per attachment and key.
//
// Transactions are the caller's: every mutation raises
// SQLiteErrors::mutationOutsideTransaction when none is open, except
// deleting a blob or a blob stream. extendDefinitions refuses to run inside
// one and runs in an exclusive transaction of its own.
//
// The registry is held in memory, filled once from the file and replaced as
// a whole by extendDefinitions; a reader that took it keeps the old object.
// Document requests are checked against it (attachment registered, key and
// value of the attachment's types, a valid instance id, every blob the value
// names stored and complete) before anything is written. Blob ids handed in
// (freezeBlob, blobStreamClose) are proved against the stored bytes; a
// mismatch deletes those rows and raises.
class DatabaseSQLite : public Databasing {
  struct Token {
    explicit Token() = default;
  };

public:
  DatabaseSQLite(Token, std::shared_ptr<SQLite> sqlite, std::shared_ptr<StreamCodecInstancing> codec,
                 std::shared_ptr<Definitions> definitions);
  ~DatabaseSQLite() override;

  // Whether path is an SQLite file holding the document tables; false for a
  // missing path or a file of another kind. An SQLite file that cannot be
  // opened raises.
  static bool isCompatible(const std::filesystem::path &path);
  static std::shared_ptr<DatabaseSQLite> createInMemory();
  // Raises DatabaseErrors::fileExists when anything is at path; an existing
  // file is never touched.
  static std::shared_ptr<DatabaseSQLite> create(const std::filesystem::path &path,
                                                const std::string &documentation);
  static std::shared_ptr<DatabaseSQLite> open(const std::filesystem::path &path, bool readOnly);

  const std::shared_ptr<SQLite> &sqlite() const { return _sqlite; }

  void close() override;
  bool isClosed() const override;
  void beginTransaction(DatabaseTransactionMode mode) override;
  void commit() override;
  void rollback() override;
  bool inTransaction() const override;
  int64_t dataVersion() const override;
  std::filesystem::path path() const override;
  std::string codecName() const override;
  UUId uuid() const override;
  std::string documentation() const override;
  std::shared_ptr<Definitions const> definitions() const override;
  Definitions::ExtendInfo extendDefinitions(const std::shared_ptr<Definitions const> &other) override;
  std::string definitionsHexDigest() const override;
  std::shared_ptr<BlobStatistics> blobStatistics() const override;
  std::set<BlobId> blobIds() const override;
  std::shared_ptr<BlobInfo> blobInfo(const BlobId &blobId) const override;
  std::vector<std::shared_ptr<BlobInfo>> blobInfos(const std::set<BlobId> &blobIds) const override;
  std::optional<Blob> blob(const BlobId &blobId) const override;
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override;
  BlobId createBlob(const BlobLayout &blobLayout, const Blob &blob) override;
  UUId blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) override;
  void blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) override;
  void blobStreamClose(const UUId &streamId, const BlobId &blobId) override;
  void blobStreamDelete(const UUId &streamId) override;
  bool createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) override;
  void writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) override;
  bool freezeBlob(const BlobId &blobId) override;
  void readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const override;
  bool delBlob(const BlobId &blobId) override;
  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) const override;
  bool has(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) const override;
  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key) const override;
  bool set(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
           const std::shared_ptr<Value const> &value) override;
  bool del(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) override;

private:
  static std::shared_ptr<DatabaseSQLite> initialize(const std::shared_ptr<SQLite> &sqlite,
                                                    const std::string &documentation);
  // Raises SQLiteErrors::mutationOutsideTransaction naming name.
  void _checkTransaction(const std::string &name) const;
  // The checks of a document request, in order; the wire key of key.
  Key _checkRequest(const std::string &name, const std::shared_ptr<Attachment> &attachment,
                    const std::shared_ptr<ValueKey const> &key,
                    const std::shared_ptr<Value const> *value) const;

  std::shared_ptr<SQLite> _sqlite;
  std::shared_ptr<StreamCodecInstancing> _codec;
  std::shared_ptr<Definitions> _definitions;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
