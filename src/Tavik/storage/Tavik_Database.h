#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_AttachmentGetting.h"
#include "Tavik_BlobGetting.h"
#include "Tavik_Databasing.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class BlobStream;

// A CRUD like transactional database: documents stored per attachment and
// key, and blobs. A facade over one Databasing backend, which several facades
// may share; the facade has no state of its own and closes nothing when it
// goes. It offers the document store as an AttachmentGetting, the blob store
// as a BlobGetting, and drives BlobStreams over the backend's stream
// operations; everything else is forwarded, errors included.
class Database : public AttachmentGetting, public BlobGetting {
  struct Token {
    explicit Token() = default;
  };

public:
  Database(Token, std::shared_ptr<Databasing> databasing);
  ~Database() override;

  static bool isCompatible(const std::filesystem::path &path);
  static std::shared_ptr<Database> createInMemory();
  static std::shared_ptr<Database> create(const std::filesystem::path &path,
                                          const std::string &documentation);
  static std::shared_ptr<Database> open(const std::filesystem::path &path, bool readOnly);
  // A null backend raises ContainerErrors::unexpectedNullValue.
  static std::shared_ptr<Database> make(std::shared_ptr<Databasing> databasing);
  // A database that another program serves: its names, and a facade over the
  // remote backend using one of them, over a Unix-domain socket path or TCP.
  static std::vector<std::string> databases(const std::filesystem::path &socketPath);
  static std::vector<std::string> databases(const std::string &host, const std::string &service);
  static std::shared_ptr<Database> connect(const std::string &database,
                                           const std::filesystem::path &socketPath);
  static std::shared_ptr<Database> connect(const std::string &database, const std::string &host,
                                           const std::string &service);

  // AttachmentGetting.
  std::shared_ptr<const Definitions> definitions() override;
  std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) override;
  bool has(const std::shared_ptr<Attachment> &attachment,
           const std::shared_ptr<ValueKey const> &key) override;
  std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                     const std::shared_ptr<ValueKey const> &key) override;

  // BlobGetting.
  std::shared_ptr<BlobStatistics> blobStatistics() const override;
  std::set<BlobId> blobIds() const override;
  std::shared_ptr<BlobInfo> blobInfo(const BlobId &blobId) const override;
  std::vector<std::shared_ptr<BlobInfo>> blobInfos(const std::set<BlobId> &blobIds) const override;
  std::optional<Blob> blob(const BlobId &blobId) const override;
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override;

  void close();
  bool isClosed() const;
  // Whether the backend's path is "InMemory".
  bool inMemory() const;
  std::filesystem::path path() const;
  // The backend, for what the facade does not offer (dataVersion, the raw
  // stream and zero-blob operations).
  const std::shared_ptr<Databasing> &databasing() const { return _databasing; }
  void beginTransaction(DatabaseTransactionMode mode);
  void commit();
  void rollback();
  bool inTransaction() const;
  std::string codecName() const;
  UUId uuid() const;
  std::string documentation() const;
  std::string definitionsHexDigest() const;
  Definitions::ExtendInfo extendDefinitions(const std::shared_ptr<Definitions const> &other);
  bool set(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
           const std::shared_ptr<Value const> &value);
  bool del(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key);
  BlobId createBlob(const BlobLayout &blobLayout, const Blob &blob);
  void readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const;
  bool delBlob(const BlobId &blobId);

  // A blob written in pieces: the backend's stream, seen as a BlobStream that
  // hashes what is appended. Every failure of an append or a close tells the
  // backend to delete the stream and raises the failure itself; a closed
  // stream becomes the blob whose id equals BlobId of the whole data.
  std::shared_ptr<BlobStream> blobStreamCreate(const BlobLayout &blobLayout, uint64_t size);
  void blobStreamAppend(const std::shared_ptr<BlobStream> &blobStream, const void *data, uint64_t size);
  BlobId blobStreamClose(const std::shared_ptr<BlobStream> &blobStream);

private:
  // Deletes the stream on the backend; a failure there gives way to the
  // error being raised.
  void _dropStream(const std::shared_ptr<BlobStream> &blobStream);

  std::shared_ptr<Databasing> _databasing;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
