#pragma once

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

class SQLite;

// The table "kq_blob", shared by both kinds of database file:
//   CREATE TABLE IF NOT EXISTS kq_blob (identifier TEXT, layout TEXT, size INTEGER DEFAULT 0,
//     chunked INTEGER DEFAULT 0, start INTEGER DEFAULT 0, end INTEGER DEFAULT 0,
//     frozen INTEGER DEFAULT 1, stream INTEGER DEFAULT 0, data BLOB, PRIMARY KEY(identifier, start)) STRICT
//
// A blob of at most rowSize() bytes is one row; a larger one (chunked) spans
// rows of rowSize() bytes, the last holding the rest, and is reached only by
// offset (createZero, write, freeze, read) or through a stream. A frozen blob
// (row at start 0 with frozen 1) is complete and read-only; an unfrozen one is
// being filled and is neither listed nor readable. A stream's rows are named
// "sid-" + its UUId text until it is closed under the blob's id.
//
// The table stores the ids it is handed: verifyBlob and verifyRows are how the
// backends prove an id from outside before storing it. Bytes never travel in
// SQL values: rows are reserved as zero blobs and filled through blob handles.
// No operation begins or ends a transaction; partial work left by a failure is
// undone by the caller's rollback. Errors name the component
// "Tavik.SQLiteTableBlob " (with its trailing blank) and the operation.
class SQLiteTableBlob {
public:
  SQLiteTableBlob() = delete;

  // The largest number of bytes in one row, and the largest blob that the
  // whole-blob operations take.
  static constexpr uint64_t MaxRowSize = 2000000000;
  // The smallest library MAX_LENGTH with which createTable accepts a connection.
  static constexpr uint64_t RequiredMaxLength = 2000000128;

  // MaxRowSize, unless a test lowered it with setRowSizeForTesting.
  static uint64_t rowSize();
  // Internal hook for tests of the chunk arithmetic: 0 restores MaxRowSize.
  // Not for use while another thread stores blobs.
  static void setRowSizeForTesting(uint64_t size);

  static void createTable(const std::shared_ptr<SQLite> &sqlite);
  static std::shared_ptr<BlobStatistics> statistics(const std::shared_ptr<SQLite> &sqlite);
  static std::set<BlobId> ids(const std::shared_ptr<SQLite> &sqlite);
  // Null unless a complete blob has that id.
  static std::shared_ptr<BlobInfo> info(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId);
  static std::vector<std::shared_ptr<BlobInfo>> infos(const std::shared_ptr<SQLite> &sqlite,
                                                      const std::set<BlobId> &blobIds);
  static bool del(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId);
  // False when a row of that id at start 0 exists already; nothing is written then.
  static bool create(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId,
                     const BlobLayout &blobLayout, const Blob &blob);
  static std::optional<Blob> get(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId);
  static void blobRead(const std::shared_ptr<SQLite> &sqlite, int64_t rowId, void *buffer, uint64_t size);
  // The byte count of the row rowId's data, which is the size blobRead of
  // that row must be given, looked up without reading the bytes; empty when
  // no row has that id. Whatever blob or stream the row belongs to.
  static std::optional<uint64_t> rowLength(const std::shared_ptr<SQLite> &sqlite, int64_t rowId);
  static bool createZero(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId,
                         const BlobLayout &blobLayout, uint64_t size);
  static void write(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, const void *data,
                    uint64_t size, uint64_t offset);
  static bool freeze(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId);
  static void read(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, void *buffer, uint64_t size,
                   uint64_t offset);
  // The blobs among the ids, smallest first, whatever their frozen flag:
  // callers that want complete blobs only pick those first (infos).
  static std::vector<std::shared_ptr<BlobData>> datas(const std::shared_ptr<SQLite> &sqlite,
                                                      const std::set<BlobId> &blobIds);
  // The ids added, each through the one-blob create; the first error ends it.
  static std::set<BlobId> create(const std::shared_ptr<SQLite> &sqlite,
                                 const std::vector<std::shared_ptr<BlobData>> &blobDatas);

  // Streams: rows laid out at their final sizes but empty until written, each
  // growing as far as its bytes are written (verifyRows fills in what was
  // never written), filled at offsets, then renamed to the blob id. A frozen blob of that id already stored
  // wins and the stream is dropped; rows of that id holding no complete blob (left by an interrupted copy)
  // are replaced by the stream.
  static UUId streamCreate(const std::shared_ptr<SQLite> &sqlite, const BlobLayout &blobLayout,
                           uint64_t size);
  static void streamWrite(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId, const void *data,
                          uint64_t size, uint64_t offset);
  static void streamClose(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId, const BlobId &blobId);
  static void streamDelete(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId);

  // "sid-" followed by the stream id's 36-character text.
  static std::string streamRowName(const UUId &streamId);

  // Raises SQLiteTableBlobErrors::blobIdMismatch (code 12) naming name unless
  // blobId is BlobId(blobLayout, blob).
  static void verifyBlob(const std::string &name, const BlobId &blobId, const BlobLayout &blobLayout,
                         const Blob &blob);
  // Recomputes the id over the rows named identifier (a blob id text or a
  // stream row name), in row order, with the layout of its first row. When
  // they are not the rows of blobId, deletes them all and raises
  // blobIdMismatch naming name. False when there is no row of that name.
  static bool verifyRows(const std::shared_ptr<SQLite> &sqlite, const std::string &name,
                         const std::string &identifier, const BlobId &blobId);

public:
  // The component that its errors name: "Tavik.SQLiteTableBlob ".
  static const std::string Component;
};

} // namespace Tavik
