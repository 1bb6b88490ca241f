/*
 * Stands in for a commit database that is reached through a socket. The two connect functions open
 * and configure the socket, build a side client on it and wrap that client in this object. From
 * then on the database calls go straight to the client with their arguments, and its results and
 * exceptions come back unchanged. Nothing is cached, locked or checked at this level, so the
 * transaction and closed states are asked of the client. The CommitDatabase functions at the end
 * put the facade on top of the same two ways in.
 */
#include "Tavik_CommitDatabaseRemote.h"

#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseRemoteRPCSideClient.h"
#include "Tavik_Socket.h"

namespace Tavik {

// Takes over a client already built on a configured socket. The member functions use it without a
// null test, so it must not be null.
CommitDatabaseRemote::CommitDatabaseRemote(Token,
                                           std::shared_ptr<CommitDatabaseRemoteRPCSideClient> sideClient)
    : _sideClient(std::move(sideClient)) {}

std::shared_ptr<CommitDatabaseRemote> CommitDatabaseRemote::connect(const std::filesystem::path &path) {
  auto socket = Socket::makeActiveLocal(path);
  // Writing to a socket whose peer has gone can raise SIGPIPE, which ends the process by default;
  // with the signal off, the write reports an error instead.
  socket->setNoSigPipe(true);
  // The socket is configured before the client is made, because the local pointer is given up by
  // the move below and must not be used after it.
  socket->setAnswerTimeout(Socket::ConnectAnswerTimeout, socket->name());
  return std::make_shared<CommitDatabaseRemote>(Token{},
                                                CommitDatabaseRemoteRPCSideClient::make(std::move(socket)));
}

std::shared_ptr<CommitDatabaseRemote> CommitDatabaseRemote::connect(const std::string &host,
                                                                    const std::string &service) {
  auto socket = Socket::makeActiveInet(host, service, 2);
  socket->setNoSigPipe(true);
  // Turns off the delay by which TCP gathers small writes, so short requests are not held back
  // while an acknowledgement is awaited. The local socket above has no such step because the
  // option belongs to TCP.
  socket->setNoDelay(true);
  // The label is built from the caller's own words: host "alpha" and service "9000" give
  // "Socket(alpha:9000)".
  socket->setAnswerTimeout(Socket::ConnectAnswerTimeout, "Socket(" + host + ":" + service + ")");
  return std::make_shared<CommitDatabaseRemote>(Token{},
                                                CommitDatabaseRemoteRPCSideClient::make(std::move(socket)));
}

// Closes the client that the other calls use as well, so it ends this object's use of the
// connection and not just one request.
void CommitDatabaseRemote::close() { _sideClient->close(); }
bool CommitDatabaseRemote::isClosed() const { return _sideClient->isClosed(); }
// No transaction flag is kept here. A caller that begins a transaction must end it with commit or
// rollback, and inTransaction puts the question to the client.
void CommitDatabaseRemote::beginTransaction(DatabaseTransactionMode mode) {
  _sideClient->beginTransaction(mode);
}
void CommitDatabaseRemote::commit() { _sideClient->commit(); }
void CommitDatabaseRemote::rollback() { _sideClient->rollback(); }
bool CommitDatabaseRemote::inTransaction() const { return _sideClient->inTransaction(); }
int64_t CommitDatabaseRemote::dataVersion() const { return _sideClient->dataVersion(); }
std::filesystem::path CommitDatabaseRemote::path() const { return _sideClient->path(); }
std::string CommitDatabaseRemote::codecName() const { return _sideClient->codecName(); }
UUId CommitDatabaseRemote::uuid() const { return _sideClient->uuid(); }
std::string CommitDatabaseRemote::documentation() const { return _sideClient->documentation(); }
// The result points to const, so a caller cannot change the definitions through it; additions go
// through extendDefinitions.
std::shared_ptr<Definitions const> CommitDatabaseRemote::definitions() const {
  return _sideClient->definitions();
}
Definitions::ExtendInfo
CommitDatabaseRemote::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  return _sideClient->extendDefinitions(other);
}
std::string CommitDatabaseRemote::definitionsHexDigest() const { return _sideClient->definitionsHexDigest(); }
std::shared_ptr<BlobStatistics> CommitDatabaseRemote::blobStatistics() const {
  return _sideClient->blobStatistics();
}
std::set<BlobId> CommitDatabaseRemote::blobIds() const { return _sideClient->blobIds(); }
std::shared_ptr<BlobInfo> CommitDatabaseRemote::blobInfo(const BlobId &blobId) const {
  return _sideClient->blobInfo(blobId);
}
// A std::set holds each id once and in sorted order, so the order in which the caller added the
// ids is lost before the request is made.
std::vector<std::shared_ptr<BlobInfo>>
CommitDatabaseRemote::blobInfos(const std::set<BlobId> &blobIds) const {
  return _sideClient->blobInfos(blobIds);
}
std::optional<Blob> CommitDatabaseRemote::blob(const BlobId &blobId) const {
  return _sideClient->blob(blobId);
}
// The pointer is handed on with no bounds check here, so buffer must have room for size bytes.
void CommitDatabaseRemote::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  _sideClient->blobRead(rowId, buffer, size);
}
bool CommitDatabaseRemote::createBlob(const BlobId &blobId, const BlobLayout &blobLayout, const Blob &blob) {
  return _sideClient->createBlob(blobId, blobLayout, blob);
}
// The returned id is the handle that blobStreamWrite, blobStreamClose and blobStreamDelete take;
// the blob id is named only at the close.
UUId CommitDatabaseRemote::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  return _sideClient->blobStreamCreate(blobLayout, size);
}
// No write cursor is kept in this class, so each chunk has to bring its own offset.
void CommitDatabaseRemote::blobStreamWrite(const UUId &streamId, const void *data, uint64_t size,
                                           uint64_t offset) {
  _sideClient->blobStreamWrite(streamId, data, size, offset);
}
void CommitDatabaseRemote::blobStreamClose(const UUId &streamId, const BlobId &blobId) {
  _sideClient->blobStreamClose(streamId, blobId);
}
void CommitDatabaseRemote::blobStreamDelete(const UUId &streamId) { _sideClient->blobStreamDelete(streamId); }
bool CommitDatabaseRemote::createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) {
  return _sideClient->createZeroBlob(blobId, blobLayout, size);
}
void CommitDatabaseRemote::writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) {
  _sideClient->writeBlob(blobId, data, size, offset);
}
bool CommitDatabaseRemote::freezeBlob(const BlobId &blobId) { return _sideClient->freezeBlob(blobId); }
void CommitDatabaseRemote::readBlob(const BlobId &blobId, void *buffer, uint64_t size,
                                    uint64_t offset) const {
  _sideClient->readBlob(blobId, buffer, size, offset);
}
std::set<BlobId> CommitDatabaseRemote::unknownBlobIds(const std::set<BlobId> &blobIds) const {
  return _sideClient->unknownBlobIds(blobIds);
}
std::vector<std::shared_ptr<BlobData>>
CommitDatabaseRemote::blobDatas(const std::set<BlobId> &blobIds) const {
  return _sideClient->blobDatas(blobIds);
}
std::set<BlobId> CommitDatabaseRemote::createBlobs(const std::vector<std::shared_ptr<BlobData>> &blobDatas) {
  return _sideClient->createBlobs(blobDatas);
}
std::set<CommitId> CommitDatabaseRemote::commitIds() const { return _sideClient->commitIds(); }
std::set<CommitId> CommitDatabaseRemote::headCommitIds() const { return _sideClient->headCommitIds(); }
std::set<CommitId> CommitDatabaseRemote::childrenCommitIds(const CommitId &commitId) const {
  return _sideClient->childrenCommitIds(commitId);
}
std::set<CommitId> CommitDatabaseRemote::nephewCommitIds(const CommitId &commitId) const {
  return _sideClient->nephewCommitIds(commitId);
}
// The optional can be empty, so a caller must test it before using the id.
std::optional<CommitId> CommitDatabaseRemote::firstCommitId() const { return _sideClient->firstCommitId(); }
std::optional<CommitId> CommitDatabaseRemote::lastCommitId() const { return _sideClient->lastCommitId(); }
bool CommitDatabaseRemote::commitExists(const CommitId &commitId) const {
  return _sideClient->commitExists(commitId);
}
std::shared_ptr<CommitHeader> CommitDatabaseRemote::commitHeader(const CommitId &commitId) {
  return _sideClient->commitHeader(commitId);
}
bool CommitDatabaseRemote::createCommitData(const std::shared_ptr<CommitData> &commitData) {
  return _sideClient->createCommitData(commitData);
}

// The vector keeps the caller's order and any repeated entries on the way to the client, unlike
// the id sets of the queries.
std::vector<bool>
CommitDatabaseRemote::createCommitDatas(const std::vector<std::shared_ptr<CommitData>> &commitDatas) {
  return _sideClient->createCommitDatas(commitDatas);
}
std::shared_ptr<CommitData> CommitDatabaseRemote::commitData(const CommitId &commitId) const {
  return _sideClient->commitData(commitId);
}
std::vector<std::shared_ptr<CommitData>>
CommitDatabaseRemote::commitDatas(const std::set<CommitId> &commitIds) const {
  return _sideClient->commitDatas(commitIds);
}
// Calls the client's overload without arguments, which is a different request from passing an
// empty set to the overload above.
std::vector<std::shared_ptr<CommitData>> CommitDatabaseRemote::commitDatas() const {
  return _sideClient->commitDatas();
}
void CommitDatabaseRemote::deleteCommit(const CommitId &commitId) { _sideClient->deleteCommit(commitId); }
void CommitDatabaseRemote::resetCommits() { _sideClient->resetCommits(); }
std::shared_ptr<CommitSyncData> CommitDatabaseRemote::syncData(const std::set<CommitId> &commitIds) const {
  return _sideClient->syncData(commitIds);
}
double CommitDatabaseRemote::ping() const { return _sideClient->ping(); }
double CommitDatabaseRemote::uploadSpeed(uint64_t n) const { return _sideClient->uploadSpeed(n); }
double CommitDatabaseRemote::downloadSpeed(uint64_t n) const { return _sideClient->downloadSpeed(n); }

// The facade's ways to a served database, here beside the backend they make.
std::shared_ptr<CommitDatabase> CommitDatabase::connect(const std::filesystem::path &socketPath) {
  // If connecting raises, make is not reached and no facade comes into being.
  return make(CommitDatabaseRemote::connect(socketPath));
}

std::shared_ptr<CommitDatabase> CommitDatabase::connect(const std::string &host, const std::string &service) {
  // Two arguments select the host and service overload, so this route also gets the TCP setting.
  return make(CommitDatabaseRemote::connect(host, service));
}

} // namespace Tavik
