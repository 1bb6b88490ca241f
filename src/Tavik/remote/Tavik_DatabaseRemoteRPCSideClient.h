#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Databasing.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class Key;
class RPCPacket;
class RPCConnection;
class Socket;
class StreamCodecInstancing;

// The calling side of "RemoteDatabasing": every operation of Databasing is
// one call on the connection and one answer, except definitions and
// definitionsHexDigest, which answer from the registry cached when a database
// was selected, and close and isClosed, which act on the socket. Documents
// are checked, encoded and decoded here, with the selected database's
// registry and codec. Error answers are raised as the errors they carry.
// Nothing checks for a closed connection: after close, every call fails in
// the socket layer. One thread at a time; no lock.
class DatabaseRemoteRPCSideClient : public Databasing {
  struct Token {
    explicit Token() = default;
  };

public:
  DatabaseRemoteRPCSideClient(Token, std::shared_ptr<Socket> socket);

  // A null socket raises ContainerErrors::unexpectedNullValue.
  static std::shared_ptr<DatabaseRemoteRPCSideClient> make(std::shared_ptr<Socket> socket);

  // Selects the named database (an error answer passes on and nothing is
  // cached), then caches its registry and its codec. A null registry is
  // refused with ContainerErrors::unexpectedNullValue ("setDatabase").
  void setDatabase(const std::string &database);
  // The names of the databases the server offers, in its order.
  std::vector<std::string> databases();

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
  // The cached registry; DatabaseRemoteErrors::noCurrentDatabase before a
  // database was selected.
  std::shared_ptr<Definitions const> definitions() const override;
  // Extends the server's registry; the cached one stays as it was.
  Definitions::ExtendInfo extendDefinitions(const std::shared_ptr<Definitions const> &other) override;
  std::string definitionsHexDigest() const override;
  std::shared_ptr<BlobStatistics> blobStatistics() const override;
  std::set<BlobId> blobIds() const override;
  std::shared_ptr<BlobInfo> blobInfo(const BlobId &blobId) const override;
  std::vector<std::shared_ptr<BlobInfo>> blobInfos(const std::set<BlobId> &blobIds) const override;
  std::optional<Blob> blob(const BlobId &blobId) const override;
  // An answer of another length than size raises SQLiteErrors 40 and leaves
  // buffer untouched.
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override;
  // The id computed from layout and bytes; an answered id that differs raises
  // SQLiteTableBlobErrors 12 ("createBlob").
  BlobId createBlob(const BlobLayout &blobLayout, const Blob &blob) override;
  UUId blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) override;
  void blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) override;
  void blobStreamClose(const UUId &streamId, const BlobId &blobId) override;
  void blobStreamDelete(const UUId &streamId) override;
  bool createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) override;
  void writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) override;
  bool freezeBlob(const BlobId &blobId) override;
  // An answer of another length than size raises SQLiteBlobErrors 10 and
  // leaves buffer untouched.
  void readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const override;
  bool delBlob(const BlobId &blobId) override;
  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) const override;
  bool has(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) const override;
  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key) const override;
  // Asks blobInfo of every blob id the value holds, in ascending order, and
  // raises DatabaseErrors::missingBlob at the first the server lacks before
  // the document is sent.
  bool set(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
           const std::shared_ptr<Value const> &value) override;
  bool del(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) override;

  // The component that its errors name.
  static const std::string Component;

private:
  std::shared_ptr<RPCPacket> _call(const std::shared_ptr<RPCPacket> &packet) const;
  const std::shared_ptr<Definitions const> &_selected(const std::string &name) const;
  // The checks before a document call, in order; the key's wire form.
  Key _prepare(const std::string &name, const std::shared_ptr<Attachment> &attachment,
               const std::shared_ptr<ValueKey const> &key, const std::shared_ptr<Value const> *value) const;

  std::shared_ptr<RPCConnection> _connection;
  std::shared_ptr<Definitions const> _definitions;
  std::shared_ptr<StreamCodecInstancing> _codec;
};

} // namespace Tavik
