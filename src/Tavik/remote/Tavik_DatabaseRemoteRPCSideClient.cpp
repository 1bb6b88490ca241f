/*
 * Turns each database operation into a request packet, sends it through _call and unpacks the
 * answer with the RPCSideClientCall function for the expected type. setDatabase has to come before
 * the calls on attachments: it fetches the definitions and the codec name, which _prepare, keys,
 * get and set then use locally. Arguments are checked here before anything is sent, and several
 * answers are checked before they are handed on, since they come from another process. Documents
 * cross the connection as encoded blobs, and keys as an instance id with a concept id.
 */
#include "Tavik_DatabaseRemoteRPCSideClient.h"

#include "Tavik_Attachment.h"
#include "Tavik_BackendAnswerHelper.h"
#include "Tavik_BlobIdCollector.h"
#include "Tavik_Codec.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_DatabaseErrors.h"
#include "Tavik_DatabaseRemoteErrors.h"
#include "Tavik_Key.h"
#include "Tavik_KeyErrors.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCPacketCallBeginTransaction.h"
#include "Tavik_RPCPacketCallBlob.h"
#include "Tavik_RPCPacketCallBlobIds.h"
#include "Tavik_RPCPacketCallBlobInfo.h"
#include "Tavik_RPCPacketCallBlobInfos.h"
#include "Tavik_RPCPacketCallBlobRead.h"
#include "Tavik_RPCPacketCallBlobStatistics.h"
#include "Tavik_RPCPacketCallBlobStreamClose.h"
#include "Tavik_RPCPacketCallBlobStreamCreate.h"
#include "Tavik_RPCPacketCallBlobStreamDelete.h"
#include "Tavik_RPCPacketCallBlobStreamWrite.h"
#include "Tavik_RPCPacketCallCodecName.h"
#include "Tavik_RPCPacketCallCommit.h"
#include "Tavik_RPCPacketCallCreateBlob.h"
#include "Tavik_RPCPacketCallCreateZeroBlob.h"
#include "Tavik_RPCPacketCallDataVersion.h"
#include "Tavik_RPCPacketCallDatabases.h"
#include "Tavik_RPCPacketCallDefinitions.h"
#include "Tavik_RPCPacketCallDelBlob.h"
#include "Tavik_RPCPacketCallDelInAttachment.h"
#include "Tavik_RPCPacketCallDocumentation.h"
#include "Tavik_RPCPacketCallExtendDefinitions.h"
#include "Tavik_RPCPacketCallFreezeBlob.h"
#include "Tavik_RPCPacketCallGetInAttachment.h"
#include "Tavik_RPCPacketCallHasInAttachment.h"
#include "Tavik_RPCPacketCallInTransaction.h"
#include "Tavik_RPCPacketCallKeysInAttachment.h"
#include "Tavik_RPCPacketCallPath.h"
#include "Tavik_RPCPacketCallReadBlob.h"
#include "Tavik_RPCPacketCallRollback.h"
#include "Tavik_RPCPacketCallSetDatabase.h"
#include "Tavik_RPCPacketCallSetInAttachment.h"
#include "Tavik_RPCPacketCallUUId.h"
#include "Tavik_RPCPacketCallWriteBlob.h"
#include "Tavik_RPCProtocol.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_RPCSideClientCall.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteTableBlobErrors.h"
#include "Tavik_Socket.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeKey.h"
#include "Tavik_Value.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

#include <cstring>

namespace Tavik {

const std::string DatabaseRemoteRPCSideClient::Component = "Tavik.DatabaseRemoteRPCSideClient";

namespace {

// Runs inside the constructor's initialiser list, so a null socket is refused before
// RPCConnection::make receives it.
std::shared_ptr<Socket> checkedDatabaseRemoteSocket(std::shared_ptr<Socket> socket) {
  if (!socket) {
    throw ContainerErrors::unexpectedNullValue(DatabaseRemoteRPCSideClient::Component, "make");
  }
  return socket;
}

// A copy of size bytes at data; null data is refused unless size is 0.
Blob databaseRemoteBytes(const std::string &name, const void *data, uint64_t size) {
  if (size == 0) {
    return Blob();
  }
  if (data == nullptr) {
    throw ContainerErrors::unexpectedNullValue(DatabaseRemoteRPCSideClient::Component, name);
  }
  // The cast gives a type on which pointer arithmetic is allowed; the copy covers bytes 0 to size
  // - 1.
  const auto *bytes = static_cast<const uint8_t *>(data);
  return Blob(bytes, bytes + size);
}

// Copies an answered blob into buffer when it has the size asked for.
bool databaseRemoteFill(const std::string &name, const Blob &answer, void *buffer, uint64_t size) {
  // Compared before anything is copied, so an answer of another length can neither overrun the
  // buffer nor leave it half filled. With 4096 bytes asked and 5000 answered, the result is false
  // and the buffer keeps its contents.
  if (answer.size() != size) {
    return false;
  }
  // For an empty read buffer may be null, and std::memcpy, which must not be given a null pointer
  // even for zero bytes, is not reached.
  if (size != 0) {
    if (buffer == nullptr) {
      throw ContainerErrors::unexpectedNullValue(DatabaseRemoteRPCSideClient::Component, name);
    }
    std::memcpy(buffer, answer.data(), size);
  }
  return true;
}

} // namespace

DatabaseRemoteRPCSideClient::DatabaseRemoteRPCSideClient(Token, std::shared_ptr<Socket> socket)
    : _connection(RPCConnection::make(checkedDatabaseRemoteSocket(std::move(socket)),
                                      RPCProtocols::remoteDatabasing())) {}

std::shared_ptr<DatabaseRemoteRPCSideClient>
DatabaseRemoteRPCSideClient::make(std::shared_ptr<Socket> socket) {
  return std::make_shared<DatabaseRemoteRPCSideClient>(Token{}, std::move(socket));
}

// The single way to the server for the methods below. It is const because it changes the
// connection and not this object, which lets the reading methods use it too.
std::shared_ptr<RPCPacket>
DatabaseRemoteRPCSideClient::_call(const std::shared_ptr<RPCPacket> &packet) const {
  // Tested before each exchange, so a call after close raises the same isClosed error whichever
  // method made it.
  if (_connection->isClosed()) {
    throw DatabaseRemoteErrors::isClosed(Component);
  }
  return _connection->call(Component, packet);
}

// Guards the methods that need the definitions. _definitions stays null until setDatabase has
// received them, and name tells in the error which call came too early. The result refers to the
// member itself, so a later setDatabase changes what it shows; copy the pointer to keep the old
// definitions.
const std::shared_ptr<Definitions const> &
DatabaseRemoteRPCSideClient::_selected(const std::string &name) const {
  if (!_definitions) {
    throw DatabaseRemoteErrors::noCurrentDatabase(Component, name);
  }
  return _definitions;
}

void DatabaseRemoteRPCSideClient::setDatabase(const std::string &database) {
  static const std::string name = "setDatabase";
  // The selection goes first because the two requests after it ask about the selected database. If
  // the server refuses the name, this throws and the definitions and codec held here stay as they
  // were.
  RPCSideClientCall::returnVoid(_call(RPCPacketCallSetDatabase::make(database)));
  auto definitions = RPCSideClientCall::returnDefinitions(_call(RPCPacketCallDefinitions::make()));
  if (!definitions) {
    // A null registry would be dereferenced by the first document call.
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  _definitions = std::move(definitions);
  // get decodes and set encodes with this codec, so both sides must agree on it. The name comes
  // from the server and passes through Codec::check before it is kept.
  _codec = Codec::check(RPCSideClientCall::returnString(_call(RPCPacketCallCodecName::make())));
}

std::vector<std::string> DatabaseRemoteRPCSideClient::databases() {
  return RPCSideClientCall::returnVectorOfString(_call(RPCPacketCallDatabases::make()));
}

void DatabaseRemoteRPCSideClient::close() { _connection->close(); }

bool DatabaseRemoteRPCSideClient::isClosed() const { return _connection->isClosed(); }

void DatabaseRemoteRPCSideClient::beginTransaction(DatabaseTransactionMode mode) {
  RPCSideClientCall::returnVoid(_call(RPCPacketCallBeginTransaction::make(mode)));
}

void DatabaseRemoteRPCSideClient::commit() {
  RPCSideClientCall::returnVoid(_call(RPCPacketCallCommit::make()));
}

void DatabaseRemoteRPCSideClient::rollback() {
  RPCSideClientCall::returnVoid(_call(RPCPacketCallRollback::make()));
}

// Asked of the server each time; no transaction flag is kept here that could drift from the real
// state.
bool DatabaseRemoteRPCSideClient::inTransaction() const {
  return RPCSideClientCall::returnBool(_call(RPCPacketCallInTransaction::make()));
}

int64_t DatabaseRemoteRPCSideClient::dataVersion() const {
  return RPCSideClientCall::returnInt64(_call(RPCPacketCallDataVersion::make()));
}

std::filesystem::path DatabaseRemoteRPCSideClient::path() const {
  return RPCSideClientCall::returnString(_call(RPCPacketCallPath::make()));
}

// Asks the server again and does not return the codec kept by setDatabase, so it makes one
// exchange per call.
std::string DatabaseRemoteRPCSideClient::codecName() const {
  return RPCSideClientCall::returnString(_call(RPCPacketCallCodecName::make()));
}

UUId DatabaseRemoteRPCSideClient::uuid() const {
  return RPCSideClientCall::returnUUId(_call(RPCPacketCallUUId::make()));
}

std::string DatabaseRemoteRPCSideClient::documentation() const {
  return RPCSideClientCall::returnString(_call(RPCPacketCallDocumentation::make()));
}

// Makes no call: it returns the definitions fetched by setDatabase, and still does so after close.
std::shared_ptr<Definitions const> DatabaseRemoteRPCSideClient::definitions() const {
  return _selected("definitions");
}

Definitions::ExtendInfo
DatabaseRemoteRPCSideClient::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  return RPCSideClientCall::returnDefinitionsExtendInfo(_call(RPCPacketCallExtendDefinitions::make(other)));
}

// Computed from the definitions held here, so it needs a selected database but no exchange.
std::string DatabaseRemoteRPCSideClient::definitionsHexDigest() const {
  return _selected("definitionsHexDigest")->hexDigest();
}

std::shared_ptr<BlobStatistics> DatabaseRemoteRPCSideClient::blobStatistics() const {
  auto answer = RPCSideClientCall::returnBlobStatistics(_call(RPCPacketCallBlobStatistics::make()));
  // The context carries the method and the socket's name along with the component, which ties a
  // refused answer to its connection. The check comes before the return, so callers do not see
  // figures it rejects.
  BackendAnswerHelper::checkBlobStatistics({Component, "blobStatistics", _connection->socket()->name()},
                                           answer);
  return answer;
}

std::set<BlobId> DatabaseRemoteRPCSideClient::blobIds() const {
  return RPCSideClientCall::returnSetOfBlobId(_call(RPCPacketCallBlobIds::make()));
}

std::shared_ptr<BlobInfo> DatabaseRemoteRPCSideClient::blobInfo(const BlobId &blobId) const {
  auto answer = RPCSideClientCall::returnBlobInfo(_call(RPCPacketCallBlobInfo::make(blobId)));
  // The requested id is passed along so that the answer can be held against the question. A null
  // result is how set recognises a blob the server does not have.
  BackendAnswerHelper::checkBlobInfo({Component, "blobInfo", _connection->socket()->name()}, answer, blobId);
  return answer;
}

std::vector<std::shared_ptr<BlobInfo>>
DatabaseRemoteRPCSideClient::blobInfos(const std::set<BlobId> &blobIds) const {
  auto answer = RPCSideClientCall::returnVectorOfBlobInfo(_call(RPCPacketCallBlobInfos::make(blobIds)));
  // Takes the whole requested set, because the answer is a list that has to be matched with the
  // ids asked for.
  BackendAnswerHelper::checkBlobInfos({Component, "blobInfos", _connection->socket()->name()}, answer,
                                      blobIds);
  return answer;
}

std::optional<Blob> DatabaseRemoteRPCSideClient::blob(const BlobId &blobId) const {
  return RPCSideClientCall::returnOptionalBlob(_call(RPCPacketCallBlob::make(blobId)));
}

void DatabaseRemoteRPCSideClient::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  static const std::string name = "blobRead";
  // size goes into the request and is checked again on the answer; rowId serves only to address
  // the row and to name it in the error.
  const Blob answer = RPCSideClientCall::returnBlob(_call(RPCPacketCallBlobRead::make(rowId, size)));
  if (!databaseRemoteFill(name, answer, buffer, size)) {
    throw SQLiteErrors::blobSizeMismatch(Component, name, rowId, size, answer.size());
  }
}

BlobId DatabaseRemoteRPCSideClient::createBlob(const BlobLayout &blobLayout, const Blob &blob) {
  // The id is derived from the layout and the content, so it can be worked out here without
  // trusting the answer. A server that stored other bytes or another layout and answered with
  // their id is caught by the comparison below.
  const BlobId computed(blobLayout, blob);
  const BlobId answered =
      RPCSideClientCall::returnBlobId(_call(RPCPacketCallCreateBlob::make(blobLayout, blob)));
  if (answered != computed) {
    throw SQLiteTableBlobErrors::blobIdMismatch(Component, "createBlob", answered, computed);
  }
  return computed;
}

UUId DatabaseRemoteRPCSideClient::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  return RPCSideClientCall::returnUUId(_call(RPCPacketCallBlobStreamCreate::make(blobLayout, size)));
}

void DatabaseRemoteRPCSideClient::blobStreamWrite(const UUId &streamId, const void *data, uint64_t size,
                                                  uint64_t offset) {
  // The bytes are copied into the packet before _call runs. Null data with a non-zero size is
  // therefore refused with nothing sent, and on a closed connection that error comes ahead of
  // isClosed.
  RPCSideClientCall::returnVoid(_call(RPCPacketCallBlobStreamWrite::make(
      streamId, databaseRemoteBytes("blobStreamWrite", data, size), offset)));
}

void DatabaseRemoteRPCSideClient::blobStreamClose(const UUId &streamId, const BlobId &blobId) {
  RPCSideClientCall::returnVoid(_call(RPCPacketCallBlobStreamClose::make(streamId, blobId)));
}

void DatabaseRemoteRPCSideClient::blobStreamDelete(const UUId &streamId) {
  RPCSideClientCall::returnVoid(_call(RPCPacketCallBlobStreamDelete::make(streamId)));
}

bool DatabaseRemoteRPCSideClient::createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout,
                                                 uint64_t size) {
  return RPCSideClientCall::returnBool(_call(RPCPacketCallCreateZeroBlob::make(blobId, blobLayout, size)));
}

void DatabaseRemoteRPCSideClient::writeBlob(const BlobId &blobId, const void *data, uint64_t size,
                                            uint64_t offset) {
  // As in blobStreamWrite, the data is copied and checked for null before the request is made; a
  // size of 0 sends an empty blob.
  RPCSideClientCall::returnVoid(
      _call(RPCPacketCallWriteBlob::make(blobId, databaseRemoteBytes("writeBlob", data, size), offset)));
}

bool DatabaseRemoteRPCSideClient::freezeBlob(const BlobId &blobId) {
  return RPCSideClientCall::returnBool(_call(RPCPacketCallFreezeBlob::make(blobId)));
}

void DatabaseRemoteRPCSideClient::readBlob(const BlobId &blobId, void *buffer, uint64_t size,
                                           uint64_t offset) const {
  static const std::string name = "readBlob";
  const Blob answer = RPCSideClientCall::returnBlob(_call(RPCPacketCallReadBlob::make(blobId, size, offset)));
  // The answer must have the exact length asked for. Asking 100 bytes at offset 50 and receiving
  // 80 throws with the sizes 100 and 80, and the buffer is left untouched.
  if (!databaseRemoteFill(name, answer, buffer, size)) {
    throw SQLiteTableBlobErrors::blobSizeMismatch(Component, name, blobId, size, answer.size());
  }
}

bool DatabaseRemoteRPCSideClient::delBlob(const BlobId &blobId) {
  return RPCSideClientCall::returnBool(_call(RPCPacketCallDelBlob::make(blobId)));
}

// Shared checks of has, get, set and del, ending in the compact key that is sent. value is a
// pointer to a shared pointer so that two cases stay apart: a null pointer means the call has no
// value, as in has, get and del, while a pointer to an empty shared pointer is a missing value and
// is refused.
Key DatabaseRemoteRPCSideClient::_prepare(const std::string &name,
                                          const std::shared_ptr<Attachment> &attachment,
                                          const std::shared_ptr<ValueKey const> &key,
                                          const std::shared_ptr<Value const> *value) const {
  // Comes first because the lines below dereference all three.
  if (!attachment || !key || (value != nullptr && !*value)) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  // Needs a selected database, and holds the attachment's id against its definitions, so an
  // attachment unknown to that database is refused before any exchange.
  _selected(name)->checkAttachment(Component, name, attachment->runtimeId);
  // The key must fit the attachment's key type, and the value its document type. Checking here
  // gives the caller the error under the name of the method called.
  key->checkType(Component, name, attachment->typeKey.get());
  if (value != nullptr) {
    (*value)->checkType(Component, name, attachment->documentType.get());
  }
  if (!key->instanceId.isValid()) {
    throw KeyErrors::isInvalid(Component, name);
  }
  // The concept id is taken from the key's own type concept, not from the attachment's key type.
  // Together with the instance id it is all that the request says about the key.
  return Key(key->instanceId, key->typeConcept->runtimeId);
}

std::shared_ptr<ValueSet>
DatabaseRemoteRPCSideClient::keys(const std::shared_ptr<Attachment> &attachment) const {
  static const std::string name = "keys";
  // This method has no key to check, so it does not go through _prepare and repeats the null and
  // attachment checks itself.
  if (!attachment) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  const auto &definitions = _selected(name);
  definitions->checkAttachment(attachment->runtimeId);
  const std::vector<Key> received =
      RPCSideClientCall::returnVectorOfKey(_call(RPCPacketCallKeysInAttachment::make(attachment->runtimeId)));
  std::shared_ptr<ValueSet> keys = ValueSet::make(attachment->keysType);
  for (const Key &key : received) {
    // The wire form holds only ids; the attachment's key type and the definitions are needed to
    // rebuild a typed key that fits the set's element type.
    keys->add(key.toKey(attachment->typeKey, definitions));
  }
  return keys;
}

bool DatabaseRemoteRPCSideClient::has(const std::shared_ptr<Attachment> &attachment,
                                      const std::shared_ptr<ValueKey const> &key) const {
  // The null last argument tells _prepare that there is no value to check.
  const Key wire = _prepare("has", attachment, key, nullptr);
  return RPCSideClientCall::returnBool(
      _call(RPCPacketCallHasInAttachment::make(attachment->runtimeId, wire)));
}

std::shared_ptr<ValueOptional>
DatabaseRemoteRPCSideClient::get(const std::shared_ptr<Attachment> &attachment,
                                 const std::shared_ptr<ValueKey const> &key) const {
  const Key wire = _prepare("get", attachment, key, nullptr);
  const std::optional<Blob> document = RPCSideClientCall::returnOptionalBlob(
      _call(RPCPacketCallGetInAttachment::make(attachment->runtimeId, wire)));
  // No blob means no document under this key. That is an ordinary result, returned as an empty
  // optional of the attachment's type and not as an error.
  if (!document) {
    return ValueOptional::make(attachment->optionalDocumentType);
  }
  // The stored bytes are decoded with the codec and definitions kept by setDatabase. _prepare has
  // already thrown if no database was selected, so _definitions is not null here.
  return ValueOptional::make(attachment->optionalDocumentType,
                             ValueDecoder::decode(*document, _codec, attachment->documentType, _definitions,
                                                  false, ValueReader::KeyReading::AsStored));
}

bool DatabaseRemoteRPCSideClient::set(const std::shared_ptr<Attachment> &attachment,
                                      const std::shared_ptr<ValueKey const> &key,
                                      const std::shared_ptr<Value const> &value) {
  // Passing the address of value makes _prepare refuse a null value and check its type against the
  // document type.
  const Key wire = _prepare("set", attachment, key, &value);
  // Each blob id found in the value is looked up on the server, one exchange apiece, before the
  // document is sent. If collect gives three ids and all exist, the set takes four exchanges; if
  // the second is missing, it stops after two and the document is not sent.
  for (const BlobId &blobId : BlobIdCollector::collect(value)) {
    if (!blobInfo(blobId)) {
      throw DatabaseErrors::missingBlob(Component, blobId);
    }
  }
  // Encoding happens while the packet is built, so a value that fails to encode throws before the
  // set request goes out.
  return RPCSideClientCall::returnBool(_call(
      RPCPacketCallSetInAttachment::make(attachment->runtimeId, wire, ValueEncoder::encode(value, _codec))));
}

bool DatabaseRemoteRPCSideClient::del(const std::shared_ptr<Attachment> &attachment,
                                      const std::shared_ptr<ValueKey const> &key) {
  // Goes through the same key checks as has and get; whether a document was there is left to the
  // server's answer.
  const Key wire = _prepare("del", attachment, key, nullptr);
  return RPCSideClientCall::returnBool(
      _call(RPCPacketCallDelInAttachment::make(attachment->runtimeId, wire)));
}

} // namespace Tavik
