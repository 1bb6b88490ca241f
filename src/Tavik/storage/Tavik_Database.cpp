/*
 * Gives access to documents and blobs by passing calls on to a Databasing backend, which the
 * factories here obtain from DatabaseSQLite. They go through make, which refuses a null backend,
 * so the other methods use the pointer untested. Open state and transactions belong to the
 * backend, and facades that share one see the same state. Streamed blobs take more work:
 * blobStreamCreate, blobStreamAppend for the pieces in order and then blobStreamClose keep a
 * BlobStream and the backend's stream in step, and a failed append or close has the backend's
 * stream deleted.
 */
#include "Tavik_Database.h"

#include "Tavik_BlobStream.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_UnwindHelper.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

namespace Tavik {

const std::string Database::Component = "Tavik.Database";

// The constructor is public because std::make_shared needs it, but Token is private, so outside
// code cannot supply one and has to use the factories.
Database::Database(Token, std::shared_ptr<Databasing> databasing) : _databasing(std::move(databasing)) {}

Database::~Database() = default;

bool Database::isCompatible(const std::filesystem::path &path) { return DatabaseSQLite::isCompatible(path); }

std::shared_ptr<Database> Database::createInMemory() { return make(DatabaseSQLite::createInMemory()); }

std::shared_ptr<Database> Database::create(const std::filesystem::path &path,
                                           const std::string &documentation) {
  return make(DatabaseSQLite::create(path, documentation));
}

std::shared_ptr<Database> Database::open(const std::filesystem::path &path, bool readOnly) {
  return make(DatabaseSQLite::open(path, readOnly));
}

// The one place where the backend is checked. Every forwarding method relies on it and would
// dereference null without it.
std::shared_ptr<Database> Database::make(std::shared_ptr<Databasing> databasing) {
  if (!databasing) {
    throw ContainerErrors::unexpectedNullValue(Component, "make");
  }
  return std::make_shared<Database>(Token{}, std::move(databasing));
}

std::shared_ptr<const Definitions> Database::definitions() { return _databasing->definitions(); }

std::shared_ptr<ValueSet> Database::keys(const std::shared_ptr<Attachment> &attachment) {
  return _databasing->keys(attachment);
}

bool Database::has(const std::shared_ptr<Attachment> &attachment,
                   const std::shared_ptr<ValueKey const> &key) {
  return _databasing->has(attachment, key);
}

std::shared_ptr<ValueOptional> Database::get(const std::shared_ptr<Attachment> &attachment,
                                             const std::shared_ptr<ValueKey const> &key) {
  return _databasing->get(attachment, key);
}

// The const of this and the other const methods covers the facade's pointer and not the backend
// behind it, so it does not promise that the backend stays unchanged.
std::shared_ptr<BlobStatistics> Database::blobStatistics() const { return _databasing->blobStatistics(); }

std::set<BlobId> Database::blobIds() const { return _databasing->blobIds(); }

std::shared_ptr<BlobInfo> Database::blobInfo(const BlobId &blobId) const {
  return _databasing->blobInfo(blobId);
}

std::vector<std::shared_ptr<BlobInfo>> Database::blobInfos(const std::set<BlobId> &blobIds) const {
  return _databasing->blobInfos(blobIds);
}

std::optional<Blob> Database::blob(const BlobId &blobId) const { return _databasing->blob(blobId); }

// Addresses the data by row id, whereas readBlob takes a blob id and an offset. In both, size is
// all that is passed on about the buffer, so the caller must provide at least that many writable
// bytes.
void Database::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  _databasing->blobRead(rowId, buffer, size);
}

// Closes the backend itself, and so closes it for every facade that shares it.
void Database::close() { _databasing->close(); }

bool Database::isClosed() const { return _databasing->isClosed(); }

// Path comparison is lexical and covers the whole path: "InMemory" matches, while "./InMemory" and
// "data/InMemory" do not.
bool Database::inMemory() const { return _databasing->path() == std::filesystem::path("InMemory"); }

std::filesystem::path Database::path() const { return _databasing->path(); }

// The transaction belongs to the backend: one begun here is also the one that another facade over
// the same backend commits or rolls back.
void Database::beginTransaction(DatabaseTransactionMode mode) { _databasing->beginTransaction(mode); }

void Database::commit() { _databasing->commit(); }

void Database::rollback() { _databasing->rollback(); }

bool Database::inTransaction() const { return _databasing->inTransaction(); }

std::string Database::codecName() const { return _databasing->codecName(); }

UUId Database::uuid() const { return _databasing->uuid(); }

std::string Database::documentation() const { return _databasing->documentation(); }

std::string Database::definitionsHexDigest() const { return _databasing->definitionsHexDigest(); }

Definitions::ExtendInfo Database::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  return _databasing->extendDefinitions(other);
}

bool Database::set(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                   const std::shared_ptr<Value const> &value) {
  return _databasing->set(attachment, key, value);
}

bool Database::del(const std::shared_ptr<Attachment> &attachment,
                   const std::shared_ptr<ValueKey const> &key) {
  return _databasing->del(attachment, key);
}

BlobId Database::createBlob(const BlobLayout &blobLayout, const Blob &blob) {
  return _databasing->createBlob(blobLayout, blob);
}

void Database::readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const {
  _databasing->readBlob(blobId, buffer, size, offset);
}

bool Database::delBlob(const BlobId &blobId) { return _databasing->delBlob(blobId); }

// The backend's stream is created first because its result is what ties the BlobStream to it. Both
// get the same layout and size, so they agree on what is to come.
std::shared_ptr<BlobStream> Database::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  return BlobStream::make(_databasing->blobStreamCreate(blobLayout, size), blobLayout, size);
}

// Called from catch blocks that rethrow afterwards, so a failed deletion must not escape and take
// the place of the first error. The pointer must not be null.
void Database::_dropStream(const std::shared_ptr<BlobStream> &blobStream) {
  try {
    _databasing->blobStreamDelete(blobStream->streamId());
  } catch (...) {
    // This handler swallows what it catches, and on glibc a thread cancellation unwinds as an
    // exception that a catch-all must not swallow. The outer handlers end in a rethrow and need no
    // such call.
    UnwindHelper::passForcedUnwind();
  }
}

void Database::blobStreamAppend(const std::shared_ptr<BlobStream> &blobStream, const void *data,
                                uint64_t size) {
  // Tested outside the try, since the handler below uses the stream and there would be nothing to
  // delete.
  if (!blobStream) {
    throw ContainerErrors::unexpectedNullValue(Component, "blobStreamAppend");
  }
  try {
    // The backend writes first, at the offset the stream has before it takes this piece. If the
    // write fails, append is skipped and the stream does not count bytes that were not stored.
    _databasing->blobStreamWrite(blobStream->streamId(), data, size, blobStream->offset());
    blobStream->append(static_cast<const uint8_t *>(data), size);
  } catch (...) {
    // A stream still expecting bytes refuses to close; that refusal neither
    // stops the deletion nor replaces the error being raised.
    try {
      blobStream->close();
    } catch (...) {
      UnwindHelper::passForcedUnwind();
    }
    _dropStream(blobStream);
    // The inner handlers are finished by now, so this rethrows the failure of the write or the
    // append. The stream is deleted on the backend and cannot be continued.
    throw;
  }
}

BlobId Database::blobStreamClose(const std::shared_ptr<BlobStream> &blobStream) {
  if (!blobStream) {
    throw ContainerErrors::unexpectedNullValue(Component, "blobStreamClose");
  }
  try {
    // Closing comes before the id is read, as the id stands for the whole data. With 6 of 10
    // announced bytes appended, the stream refuses to close, the backend's stream is deleted and
    // that refusal is raised, so closing early loses the data.
    blobStream->close();
    const BlobId blobId = blobStream->blobId();
    // The backend gets the id computed on this side, and the caller receives it only once the
    // backend has accepted it.
    _databasing->blobStreamClose(blobStream->streamId(), blobId);
    return blobId;
  } catch (...) {
    _dropStream(blobStream);
    throw;
  }
}

} // namespace Tavik
