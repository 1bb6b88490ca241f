/*
 * Presents a document database served by another program as a Databasing backend, forwarding to a
 * side client that holds the connection. The connect functions open a socket, wrap it in a
 * DatabaseRemote and select the database before handing the object out, so their callers never
 * hold one with nothing selected. The databases functions open a connection the same way, ask for
 * the names and drop the object at once. The overrides pass arguments and results through
 * unchanged and keep no state besides the client. The Database functions at the end lead to the
 * same statics and wrap the backend they return.
 */
#include "Tavik_DatabaseRemote.h"

#include "Tavik_Database.h"
#include "Tavik_DatabaseRemoteRPCSideClient.h"
#include "Tavik_Socket.h"

namespace Tavik {

namespace {

std::shared_ptr<Socket> databaseRemoteLocalSocket(const std::filesystem::path &path) {
  auto socket = Socket::makeActiveLocal(path);
  // Asks that writing to a server that has gone away fail as an ordinary error; the SIGPIPE signal
  // would by default end the whole process.
  socket->setNoSigPipe(true);
  // Set before the socket reaches the client, so the limit is already in place for the first call,
  // the one that selects a database or lists the names.
  socket->setAnswerTimeout(Socket::ConnectAnswerTimeout, socket->name());
  return socket;
}

std::shared_ptr<Socket> databaseRemoteInetSocket(const std::string &host, const std::string &service) {
  // The last argument is the connection limit in seconds; the wait for answers is set separately
  // below.
  auto socket = Socket::makeActiveInet(host, service, 2);
  socket->setNoSigPipe(true);
  // Turns off Nagle's algorithm. The traffic is one request followed by a wait for its answer, so
  // holding back a small packet to merge it with later ones would only add delay.
  socket->setNoDelay(true);
  // The label is built from what the caller asked for: host "localhost" and service "4000" give
  // "Socket(localhost:4000)".
  socket->setAnswerTimeout(Socket::ConnectAnswerTimeout, "Socket(" + host + ":" + service + ")");
  return socket;
}

} // namespace

// The client refuses a null socket by throwing, so a constructed object has a client and the
// forwarding methods use _client without testing it.
DatabaseRemote::DatabaseRemote(Token, std::shared_ptr<Socket> socket)
    : _client(DatabaseRemoteRPCSideClient::make(std::move(socket))) {}

// std::make_shared needs a public constructor; the private Token keeps code outside the class from
// naming the argument it takes, which leaves the statics as the way in.
std::shared_ptr<DatabaseRemote> DatabaseRemote::_make(std::shared_ptr<Socket> socket) {
  return std::make_shared<DatabaseRemote>(Token{}, std::move(socket));
}

std::shared_ptr<DatabaseRemote> DatabaseRemote::connect(const std::string &database,
                                                        const std::filesystem::path &path) {
  auto remote = _make(databaseRemoteLocalSocket(path));
  // At this point remote is the sole owner. If the selection throws, the object is destroyed with
  // its client and the caller receives the exception instead of a backend without a database.
  remote->_setDatabase(database);
  return remote;
}

std::shared_ptr<DatabaseRemote> DatabaseRemote::connect(const std::string &database, const std::string &host,
                                                        const std::string &service) {
  auto remote = _make(databaseRemoteInetSocket(host, service));
  remote->_setDatabase(database);
  return remote;
}

std::vector<std::string> DatabaseRemote::databases(const std::filesystem::path &path) {
  // The temporary lives to the end of the full expression, so the names are already in the result
  // when the object and its client are released. No database is selected on this connection.
  return _make(databaseRemoteLocalSocket(path))->_databases();
}

std::vector<std::string> DatabaseRemote::databases(const std::string &host, const std::string &service) {
  return _make(databaseRemoteInetSocket(host, service))->_databases();
}

std::vector<std::string> DatabaseRemote::_databases() { return _client->databases(); }

void DatabaseRemote::_setDatabase(const std::string &database) { _client->setDatabase(database); }

void DatabaseRemote::close() { _client->close(); }
// Reads the state of the local connection and sends nothing, so it can be asked after close.
bool DatabaseRemote::isClosed() const { return _client->isClosed(); }
void DatabaseRemote::beginTransaction(DatabaseTransactionMode mode) { _client->beginTransaction(mode); }
void DatabaseRemote::commit() { _client->commit(); }
void DatabaseRemote::rollback() { _client->rollback(); }
bool DatabaseRemote::inTransaction() const { return _client->inTransaction(); }
int64_t DatabaseRemote::dataVersion() const { return _client->dataVersion(); }
std::filesystem::path DatabaseRemote::path() const { return _client->path(); }
std::string DatabaseRemote::codecName() const { return _client->codecName(); }
UUId DatabaseRemote::uuid() const { return _client->uuid(); }
std::string DatabaseRemote::documentation() const { return _client->documentation(); }
// Answered from the copy the client took when the database was selected, without a call to the
// server.
std::shared_ptr<Definitions const> DatabaseRemote::definitions() const { return _client->definitions(); }

Definitions::ExtendInfo DatabaseRemote::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  return _client->extendDefinitions(other);
}

std::string DatabaseRemote::definitionsHexDigest() const { return _client->definitionsHexDigest(); }
std::shared_ptr<BlobStatistics> DatabaseRemote::blobStatistics() const { return _client->blobStatistics(); }
std::set<BlobId> DatabaseRemote::blobIds() const { return _client->blobIds(); }

std::shared_ptr<BlobInfo> DatabaseRemote::blobInfo(const BlobId &blobId) const {
  return _client->blobInfo(blobId);
}

std::vector<std::shared_ptr<BlobInfo>> DatabaseRemote::blobInfos(const std::set<BlobId> &blobIds) const {
  return _client->blobInfos(blobIds);
}

std::optional<Blob> DatabaseRemote::blob(const BlobId &blobId) const { return _client->blob(blobId); }

// buffer must have room for size bytes. The client fills it only when the answer has exactly that
// length and throws otherwise.
void DatabaseRemote::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  _client->blobRead(rowId, buffer, size);
}

BlobId DatabaseRemote::createBlob(const BlobLayout &blobLayout, const Blob &blob) {
  return _client->createBlob(blobLayout, blob);
}

UUId DatabaseRemote::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  return _client->blobStreamCreate(blobLayout, size);
}

void DatabaseRemote::blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) {
  _client->blobStreamWrite(streamId, data, size, offset);
}

void DatabaseRemote::blobStreamClose(const UUId &streamId, const BlobId &blobId) {
  _client->blobStreamClose(streamId, blobId);
}

void DatabaseRemote::blobStreamDelete(const UUId &streamId) { _client->blobStreamDelete(streamId); }

bool DatabaseRemote::createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) {
  return _client->createZeroBlob(blobId, blobLayout, size);
}

// data is read during the call and copied into the request, so the caller may reuse its buffer as
// soon as this returns.
void DatabaseRemote::writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) {
  _client->writeBlob(blobId, data, size, offset);
}

bool DatabaseRemote::freezeBlob(const BlobId &blobId) { return _client->freezeBlob(blobId); }

void DatabaseRemote::readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const {
  _client->readBlob(blobId, buffer, size, offset);
}

bool DatabaseRemote::delBlob(const BlobId &blobId) { return _client->delBlob(blobId); }

std::shared_ptr<ValueSet> DatabaseRemote::keys(const std::shared_ptr<Attachment> &attachment) const {
  return _client->keys(attachment);
}

bool DatabaseRemote::has(const std::shared_ptr<Attachment> &attachment,
                         const std::shared_ptr<ValueKey const> &key) const {
  return _client->has(attachment, key);
}

std::shared_ptr<ValueOptional> DatabaseRemote::get(const std::shared_ptr<Attachment> &attachment,
                                                   const std::shared_ptr<ValueKey const> &key) const {
  return _client->get(attachment, key);
}

// The client checks the types and looks up each blob the value refers to before it sends the
// document, so one set can cost several exchanges.
bool DatabaseRemote::set(const std::shared_ptr<Attachment> &attachment,
                         const std::shared_ptr<ValueKey const> &key,
                         const std::shared_ptr<Value const> &value) {
  return _client->set(attachment, key, value);
}

bool DatabaseRemote::del(const std::shared_ptr<Attachment> &attachment,
                         const std::shared_ptr<ValueKey const> &key) {
  return _client->del(attachment, key);
}

// The facade's ways to a served database, here beside the backend they make.
std::vector<std::string> Database::databases(const std::filesystem::path &socketPath) {
  return DatabaseRemote::databases(socketPath);
}

std::vector<std::string> Database::databases(const std::string &host, const std::string &service) {
  return DatabaseRemote::databases(host, service);
}

std::shared_ptr<Database> Database::connect(const std::string &database,
                                            const std::filesystem::path &socketPath) {
  // A failure in connect leaves before make runs, so a facade is built only around a backend whose
  // database is selected.
  return make(DatabaseRemote::connect(database, socketPath));
}

std::shared_ptr<Database> Database::connect(const std::string &database, const std::string &host,
                                            const std::string &service) {
  return make(DatabaseRemote::connect(database, host, service));
}

} // namespace Tavik
