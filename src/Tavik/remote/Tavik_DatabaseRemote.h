#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Databasing.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class DatabaseRemoteRPCSideClient;
class Socket;

// The backend of a document database that another program serves over
// "RemoteDatabasing": every operation goes to the side client, which makes it
// one call and one answer on the connection. The statics connect and select
// one database by name, or ask the names a server offers on a connection
// made for that question alone. A failure while connecting or selecting
// passes to the caller and releases the socket. One thread at a time.
class DatabaseRemote : public Databasing {
  struct Token {
    explicit Token() = default;
  };

public:
  DatabaseRemote(Token, std::shared_ptr<Socket> socket);

  // Over a Unix-domain socket at path.
  static std::shared_ptr<DatabaseRemote> connect(const std::string &database,
                                                 const std::filesystem::path &path);
  // Over TCP, connecting within 2 seconds.
  static std::shared_ptr<DatabaseRemote> connect(const std::string &database, const std::string &host,
                                                 const std::string &service);
  // The names of the databases the server offers, in its order; the
  // connection is closed when the call returns.
  static std::vector<std::string> databases(const std::filesystem::path &path);
  static std::vector<std::string> databases(const std::string &host, const std::string &service);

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
  static std::shared_ptr<DatabaseRemote> _make(std::shared_ptr<Socket> socket);
  std::vector<std::string> _databases();
  void _setDatabase(const std::string &database);

  std::shared_ptr<DatabaseRemoteRPCSideClient> _client;
};

} // namespace Tavik
