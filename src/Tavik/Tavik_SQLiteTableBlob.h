#pragma once

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Error.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <functional>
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
  // What a row is, for a caller that decides who may read it by row id.
  struct RowState {
    std::string identifier;
    bool frozen;
    bool stream;
    uint64_t length; // the bytes its data holds
  };
  // With readable, a row it refuses raises missingRow(rowId), as a row that is
  // not there does, before any size is compared.
  static void blobRead(const std::shared_ptr<SQLite> &sqlite, int64_t rowId, void *buffer, uint64_t size,
                       const std::function<bool(const RowState &)> &readable = {});
  // Empty when no row has that id.
  static std::optional<RowState> rowState(const std::shared_ptr<SQLite> &sqlite, int64_t rowId);
  // The error of the blob handle for a row id that no row has.
  static Error missingRow(int64_t rowId);
  // The layout and size of the zero blob of that id still being filled;
  // empty when there is none (no row, or a frozen blob).
  struct Unfrozen {
    BlobLayout layout;
    uint64_t size;
  };
  static std::optional<Unfrozen> unfrozen(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId);
  // The byte count of the row rowId's data, which is the size blobRead of
  // that row must be given, looked up without reading the bytes; empty when
  // no row has that id. Whatever blob or stream the row belongs to.
  static std::optional<uint64_t> rowLength(const std::shared_ptr<SQLite> &sqlite, int64_t rowId);
  static bool createZero(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId,
                         const BlobLayout &blobLayout, uint64_t size);
  // Bytes are written in order: a write that starts past what the row
  // holding its offset holds (past written, when the caller knows how far the
  // bytes were written) raises writeGap and writes nothing.
  static void write(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, const void *data,
                    uint64_t size, uint64_t offset, std::optional<uint64_t> written = std::nullopt);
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
  // growing as its bytes are written in order, then renamed to the blob id. A frozen blob of that id already
  // stored wins and the stream is dropped; rows of that id holding no complete blob (left by an interrupted
  // copy) are replaced by the stream.
  static UUId streamCreate(const std::shared_ptr<SQLite> &sqlite, const BlobLayout &blobLayout,
                           uint64_t size);
  // In order, as write. A stream that is not visible to the caller is
  // refused as one without rows (invalidOffset), after the same checks.
  static void streamWrite(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId, const void *data,
                          uint64_t size, uint64_t offset, std::optional<uint64_t> written = std::nullopt,
                          bool visible = true);
  static void streamClose(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId, const BlobId &blobId);
  static void streamDelete(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId);

  // "sid-" followed by the stream id's 36-character text.
  static std::string streamRowName(const UUId &streamId);

  // Raises SQLiteTableBlobErrors::blobIdMismatch (code 12) naming name unless
  // blobId is BlobId(blobLayout, blob).
  static void verifyBlob(const std::string &name, const BlobId &blobId, const BlobLayout &blobLayout,
                         const Blob &blob);
  // What the rows named identifier (a blob id text or a stream row name)
  // hold: Missing (no row), Incomplete (rows not written to their end, found
  // from their lengths before any byte is read; held counts what they hold),
  // Mismatch (rows not laid out as one blob's, or whose bytes are not those of
  // blobId: computed is their id, or invalid), or Complete. Changes nothing;
  // the bytes are read in pieces within one read of the file.
  struct RowsCheck {
    enum class Outcome { Missing, Complete, Incomplete, Mismatch };
    Outcome outcome = Outcome::Missing;
    uint64_t held = 0;
    uint64_t size = 0;
    BlobId computed = BlobId::Invalid();
  };
  static RowsCheck checkRows(const std::shared_ptr<SQLite> &sqlite, const std::string &name,
                             const std::string &identifier, const BlobId &blobId);
  static void deleteRows(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier);
  // The error for a check that is neither Missing nor Complete: incomplete
  // naming what, or blobIdMismatch.
  static Error refusal(const RowsCheck &check, const std::string &name, const std::string &what,
                       const BlobId &blobId);
  // checkRows; rows that are not blobId's complete bytes are all deleted and
  // refusal raised. False when there is no row of that name.
  static bool verifyRows(const std::shared_ptr<SQLite> &sqlite, const std::string &name,
                         const std::string &identifier, const std::string &what, const BlobId &blobId);

public:
  // The component that its errors name: "Tavik.SQLiteTableBlob ".
  static const std::string Component;
};

} // namespace Tavik
