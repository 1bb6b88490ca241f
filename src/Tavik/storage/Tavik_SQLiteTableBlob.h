#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Error.h"
#include "Tavik_PeerServerProcess.h"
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
// being filled, in pieces (see streamCreate), and is neither listed nor
// readable. A stream's rows are named "sid-" + its UUId text until it is
// closed under the blob's id.
//
// The whole-blob and offset operations store the ids they are handed:
// verifyBlob and closeRows are how the backends prove an id from outside
// before storing it. Bytes never travel in SQL values: rows are made as zero
// blobs and filled through blob handles.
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
  // One empty row at start 0 that holds the blob's layout and size: its
  // bytes are stored as pieces as they come (see streamWrite). A row of that
  // id at start 0 that exists already is left as it is.
  static bool createZero(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId,
                         const BlobLayout &blobLayout, uint64_t size);
  // Writes into an unfrozen blob at any offset, as streamWrite does; with
  // inOrder, a write that starts past the bytes the rows hold from offset 0
  // raises writeGap and writes nothing.
  static void write(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, const void *data,
                    uint64_t size, uint64_t offset, bool inOrder = false);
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

  // Streams, and zero blobs being filled, keep their bytes in pieces: the
  // row at start 0 holds the layout and the announced size (and the first
  // piece once written), and each write that reaches bytes no row holds adds
  // one row of exactly those bytes (at most rowSize()), so that no byte is
  // copied or reserved before it comes. A row's bytes are those from start
  // to start + length(data) - 1. Rows written by earlier builds (one row
  // per rowSize() reserved whole, or partly grown) are continued in place.
  // closeRows joins the pieces into the rows of a frozen blob.
  static UUId streamCreate(const std::shared_ptr<SQLite> &sqlite, const BlobLayout &blobLayout,
                           uint64_t size);
  // At any offset inside the stream, or in order (see write). A stream that
  // is not visible to the caller is refused as one without rows
  // (invalidOffset), after the same checks.
  static void streamWrite(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId, const void *data,
                          uint64_t size, uint64_t offset, bool inOrder = false, bool visible = true);
  // The rows of the stream become the blob blobId's when they are laid out
  // as a frozen blob's already; a frozen blob of that id already stored wins
  // and the stream's rows go; unfrozen rows of that id (left by an
  // interrupted copy) give way to the stream's. Nothing is proved here.
  static void streamClose(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId, const BlobId &blobId);
  static void streamDelete(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId);
  // How many bytes the rows named identifier hold from offset 0 on, without
  // a gap.
  static uint64_t held(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier);

  // Runs closeRows's work in a transaction of its own (or the caller's).
  using Step = std::function<void(const std::function<void()> &)>;
  enum class Closed { Missing, Stored, Added };
  // Makes the rows named identifier (a stream's row name, or the id text of
  // the unfrozen blob blobId) the frozen blob blobId, proved against the
  // bytes they hold (zeros where no byte was written), in one step: rows
  // laid out as a frozen blob's already are renamed or frozen; pieces are
  // copied into the blob's rows, inserted frozen at their final lengths and
  // written in order (new pages of the step's transaction), and then go. A
  // frozen blob blobId found first wins: identifier's rows go (when they are
  // not its own) and nothing of the blob is touched. With whole, rows that
  // do not hold every byte are refused (incomplete). A refusal deletes
  // identifier's unfrozen rows, and only those.
  static Closed closeRows(const std::shared_ptr<SQLite> &sqlite, const std::string &name,
                          const std::string &identifier, const std::string &what, const BlobId &blobId,
                          bool whole, const Step &step);
  // Rows that nothing reaches, left by writers of an earlier build killed
  // while a row grew: dropped (or, for a grown copy whose row is gone, put
  // back in its place). Open streams stay, for a later
  // session to continue by their id. Runs in the caller's transaction.
  static void dropUnreachableRows(const std::shared_ptr<SQLite> &sqlite);

  // The streams that servers' peers open are listed, with their server's
  // process (host, boot, PID namespace, pid, start time and the byte of the
  // file it holds locked), in "kq_peer_stream" (made with the first one;
  // the byte column is added to a list of an earlier build, whose rows name
  // none): a peer reaches its streams
  // only through its connection, so rows of a server that is gone are rows
  // that nothing reaches. mark lists a stream in the caller's transaction;
  // unmark drops it from the list.
  static void markPeerStream(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId,
                             const PeerServerProcess &server);
  // The byte of the connection's file that this process holds locked while
  // it runs (PeerServerLock::hold); 0 for an in-memory database, or a file
  // that cannot be locked.
  static int64_t holdPeerServerLock(const std::shared_ptr<SQLite> &sqlite);
  static void unmarkPeerStream(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId);
  // Deletes the unfrozen rows of every listed stream whose server's process
  // has gone (PeerServerProcess::departed: by pid on self's host, boot and
  // PID namespace, by its byte's lock anywhere else), and drops them from
  // the list; the others stay. Answers how many streams went. Runs in the
  // caller's transaction.
  static uint64_t dropDepartedPeerStreams(const std::shared_ptr<SQLite> &sqlite,
                                          const PeerServerProcess &self);
  // Whether the file lists any peer's stream.
  static bool hasPeerStreams(const std::shared_ptr<SQLite> &sqlite);

  // "sid-" followed by the stream id's 36-character text.
  static std::string streamRowName(const UUId &streamId);

  // Raises SQLiteTableBlobErrors::blobIdMismatch (code 12) naming name unless
  // blobId is BlobId(blobLayout, blob).
  static void verifyBlob(const std::string &name, const BlobId &blobId, const BlobLayout &blobLayout,
                         const Blob &blob);
  // Deletes the unfrozen rows named identifier; a frozen blob's rows stay.
  static void deleteUnfrozenRows(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier);

public:
  // The component that its errors name: "Tavik.SQLiteTableBlob ".
  static const std::string Component;
};

} // namespace Tavik
