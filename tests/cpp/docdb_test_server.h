/*
 * Serves SQLite document databases over sockets, one call and one answer at a time. The accept
 * loop hands each socket to a detached thread, which wraps it in an RPC connection and feeds every
 * received call to a session of its own. The session handles the choice of a database itself and
 * passes the other calls to the selected one, so a client has to select before it can reach any
 * content. The threads share the offer; selection, codec and open transaction belong to one
 * client.
 */
#pragma once

// A server of "RemoteDatabasing" for the tests of the remote document-database
// client: it offers document databases (SQLite files DIR/NAME.db) by name and
// answers every call from the selected one, one thread per client, each with
// its own connection to the file. Run in a process of its own: by
// tests/tools/docdb_server_tool.cpp, and by the C++ tests and the benchmark
// in a forked child.
#include "Tavik_Attachment.h"
#include "Tavik_Codec.h"
#include "Tavik_DatabaseRemoteErrors.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_Error.h"
#include "Tavik_Key.h"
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
#include "Tavik_RPCPacketCallDefinitionsHexDigest.h"
#include "Tavik_RPCPacketCallDelBlob.h"
#include "Tavik_RPCPacketCallDelInAttachment.h"
#include "Tavik_RPCPacketCallDocumentation.h"
#include "Tavik_RPCPacketCallExtendDefinitions.h"
#include "Tavik_RPCPacketCallFreezeBlob.h"
#include "Tavik_RPCPacketCallGetDatabase.h"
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
#include "Tavik_RPCPacketCallUnsetDatabase.h"
#include "Tavik_RPCPacketCallWriteBlob.h"
#include "Tavik_RPCPacketReturnOptionalString.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocolErrors.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_RPCSideServerCall.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteTableAttachment.h"
#include "Tavik_Socket.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_ValueDecoder.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueSet.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Tavik::DocDBTestServer {

inline const std::string ServerComponent = "Tavik.DocDBServer";

// The list of names decides what can be opened, not the folder: with names {"a"}, a.db can be
// selected, while a b.db beside it cannot. Threads read the offer without a lock, so it must not
// change once serving has begun.
struct Offer {
  std::vector<std::string> names;
  std::filesystem::path dir;
  // Each client's connection keeps the lock of its file once it has taken
  // it (SQLite's exclusive locking mode), sparing the lock and file checks of
  // every statement: for one client at a time, with no other reader.
  bool exclusive = false;
};

// One client: its selected database, opened on its own connection.
class Session {
public:
  explicit Session(const Offer &offer) : _offer(offer) {}

  // Handles the calls that work without a selected database and leaves the rest to _served. Calls
  // without arguments are told apart by packet id, those with arguments by a cast to their class,
  // which also gives access to the arguments.
  std::shared_ptr<RPCPacket> answer(const std::shared_ptr<RPCPacket> &call) {
    const UUId &id = call->packetId();
    if (id == RPCPacketCallDatabases::PacketId) {
      return RPCSideServerCall::returnVectorOfString([&] { return _offer.names; });
    }
    if (auto select = std::dynamic_pointer_cast<RPCPacketCallSetDatabase>(call)) {
      return RPCSideServerCall::returnVoid([&] { _select(select->databaseName()); });
    }
    if (id == RPCPacketCallGetDatabase::PacketId) {
      return RPCPacketReturnOptionalString::make(_name);
    }
    if (id == RPCPacketCallUnsetDatabase::PacketId) {
      return RPCSideServerCall::returnVoid([&] {
        _database.reset();
        _name.reset();
      });
    }
    return _served(call);
  }

private:
  // An unknown name or a failing open throws before _database is assigned, so the earlier
  // selection then stays in use.
  void _select(const std::string &name) {
    bool offered = false;
    for (const auto &known : _offer.names) {
      offered = offered || known == name;
    }
    // The name becomes part of a path, so it has to match an offered one exactly.
    if (!offered) {
      throw Error::make(ServerComponent, "DocDBServerErrors", 1, "No database named " + name + ".");
    }
    _database = DatabaseSQLite::open(_offer.dir / (name + ".db"), false);
    if (_offer.exclusive) {
      _database->sqlite()->exec("PRAGMA locking_mode = EXCLUSIVE");
    }
    // This must be the codec of the database just opened: _served decodes incoming documents with
    // it.
    _codec = Codec::check(_database->codecName());
    _name = name;
  }

  // Calls that need a database come through here, and get an error instead of a null dereference
  // when none is selected. The name serves only that error. The reference ends with the selection,
  // so it must not be kept from one call to the next.
  Databasing &_db(const std::string &name) const {
    if (!_database) {
      throw DatabaseRemoteErrors::noCurrentDatabase(ServerComponent, name);
    }
    return *_database;
  }

  // The definitions are asked for again on each call, so none kept here can go stale after
  // extendDefinitions. Where this runs first, a missing selection is reported under "attachment",
  // not under the name of the call.
  std::shared_ptr<Attachment> _attachment(const UUId &runtimeId) const {
    return _db("attachment").definitions()->checkAttachment(runtimeId);
  }

  std::shared_ptr<ValueKey> _key(const std::shared_ptr<Attachment> &attachment, const Key &key) const {
    return key.toKey(attachment->typeKey, _db("key").definitions());
  }

  // Tries one kind of call after another. The lambdas hold p by reference, so they have to run
  // before their branch returns.
  std::shared_ptr<RPCPacket> _served(const std::shared_ptr<RPCPacket> &call) {
    using S = RPCSideServerCall;
    const UUId &id = call->packetId();
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallGetInAttachment>(call)) {
      // The stored bytes as they are: they were checked when they were set.
      return S::returnOptionalBlob([&]() -> std::optional<Blob> {
        auto attachment = _attachment(p->attachmentRuntimeId());
        // The resulting key is dropped; the call matters for the error it can raise before the
        // table is read.
        _key(attachment, p->key());
        // Goes to the SQLite table and past Databasing, so a change to how documents are stored
        // has to be followed here too.
        return SQLiteTableAttachment::get(_database->sqlite(), attachment->runtimeId, p->key());
      });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallSetInAttachment>(call)) {
      return S::returnBool([&] {
        auto attachment = _attachment(p->attachmentRuntimeId());
        auto &db = _db("set");
        // Decoding comes before the write, so bytes that fail to decode leave the stored document
        // as it was.
        auto value =
            ValueDecoder::decode(p->value(), _codec, attachment->documentType, db.definitions(), false);
        return db.set(attachment, _key(attachment, p->key()), value);
      });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallHasInAttachment>(call)) {
      return S::returnBool([&] {
        auto attachment = _attachment(p->attachmentRuntimeId());
        return _db("has").has(attachment, _key(attachment, p->key()));
      });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallDelInAttachment>(call)) {
      return S::returnBool([&] {
        auto attachment = _attachment(p->attachmentRuntimeId());
        return _db("del").del(attachment, _key(attachment, p->key()));
      });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallKeysInAttachment>(call)) {
      return S::returnVectorOfKey([&] {
        auto keys = _db("keys").keys(_attachment(p->attachmentRuntimeId()));
        std::vector<Key> wire;
        for (uint64_t i = 0; i < keys->size(); ++i) {
          auto key = std::dynamic_pointer_cast<ValueKey const>(keys->at(i));
          // The concept is taken from the key itself, because an attachment on a club or a parent
          // concept can hold keys of several concepts.
          wire.emplace_back(key->instanceId, key->typeConcept->runtimeId);
        }
        return wire;
      });
    }
    // Begin, writes and commit arrive as separate calls. They join in one transaction because the
    // session keeps the same connection between them; selecting again would open a new one.
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBeginTransaction>(call)) {
      return S::returnVoid([&] { _db("beginTransaction").beginTransaction(p->mode()); });
    }
    if (id == RPCPacketCallCommit::PacketId) {
      return S::returnVoid([&] { _db("commit").commit(); });
    }
    if (id == RPCPacketCallRollback::PacketId) {
      return S::returnVoid([&] { _db("rollback").rollback(); });
    }
    if (id == RPCPacketCallInTransaction::PacketId) {
      return S::returnBool([&] { return _db("inTransaction").inTransaction(); });
    }
    if (id == RPCPacketCallDataVersion::PacketId) {
      return S::returnInt64([&] { return _db("dataVersion").dataVersion(); });
    }
    if (id == RPCPacketCallPath::PacketId) {
      return S::returnString([&] { return _db("path").path().string(); });
    }
    if (id == RPCPacketCallCodecName::PacketId) {
      return S::returnString([&] { return _db("codecName").codecName(); });
    }
    if (id == RPCPacketCallUUId::PacketId) {
      return S::returnUUId([&] { return _db("uuid").uuid(); });
    }
    if (id == RPCPacketCallDocumentation::PacketId) {
      return S::returnString([&] { return _db("documentation").documentation(); });
    }
    if (id == RPCPacketCallDefinitions::PacketId) {
      return S::returnDefinitions([&] { return _db("definitions").definitions(); });
    }
    if (id == RPCPacketCallDefinitionsHexDigest::PacketId) {
      return S::returnString([&] { return _db("definitionsHexDigest").definitionsHexDigest(); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallExtendDefinitions>(call)) {
      return S::returnDefinitionsExtendInfo(
          [&] { return _db("extendDefinitions").extendDefinitions(p->definitions()); });
    }
    if (id == RPCPacketCallBlobStatistics::PacketId) {
      return S::returnBlobStatistics([&] { return _db("blobStatistics").blobStatistics(); });
    }
    if (id == RPCPacketCallBlobIds::PacketId) {
      return S::returnSetOfBlobId([&] { return _db("blobIds").blobIds(); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlobInfo>(call)) {
      return S::returnBlobInfo([&] { return _db("blobInfo").blobInfo(p->blobId()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlobInfos>(call)) {
      return S::returnVectorOfBlobInfo([&] { return _db("blobInfos").blobInfos(p->blobIds()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlob>(call)) {
      return S::returnOptionalBlob([&] { return _db("blob").blob(p->blobId()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlobRead>(call)) {
      return S::returnBlob([&] {
        Blob bytes(p->size());
        _db("blobRead").blobRead(p->rowId(), bytes.data(), bytes.size());
        return bytes;
      });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallCreateBlob>(call)) {
      return S::returnBlobId([&] { return _db("createBlob").createBlob(p->blobLayout(), p->blob()); });
    }
    // Starts a write in pieces. The UUID returned is the stream id that write, close and delete
    // carry. Ten bytes sent four at a time make three writes, of sizes 4, 4 and 2 at offsets 0, 4
    // and 8.
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlobStreamCreate>(call)) {
      return S::returnUUId(
          [&] { return _db("blobStreamCreate").blobStreamCreate(p->blobLayout(), p->size()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlobStreamWrite>(call)) {
      return S::returnVoid([&] {
        _db("blobStreamWrite")
            .blobStreamWrite(p->streamId(), p->data().data(), p->data().size(), p->offset());
      });
    }
    // The blob id is given only here, at the end; the create call took just the layout and the
    // total size.
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlobStreamClose>(call)) {
      return S::returnVoid([&] { _db("blobStreamClose").blobStreamClose(p->streamId(), p->blobId()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallBlobStreamDelete>(call)) {
      return S::returnVoid([&] { _db("blobStreamDelete").blobStreamDelete(p->streamId()); });
    }
    // Here the blob id comes first, and writeBlob then addresses the blob by that id and an
    // offset, with no stream id.
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallCreateZeroBlob>(call)) {
      return S::returnBool(
          [&] { return _db("createZeroBlob").createZeroBlob(p->blobId(), p->blobLayout(), p->size()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallWriteBlob>(call)) {
      return S::returnVoid(
          [&] { _db("writeBlob").writeBlob(p->blobId(), p->data().data(), p->data().size(), p->offset()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallFreezeBlob>(call)) {
      return S::returnBool([&] { return _db("freezeBlob").freezeBlob(p->blobId()); });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallReadBlob>(call)) {
      return S::returnBlob([&] {
        Blob bytes(p->size());
        _db("readBlob").readBlob(p->blobId(), bytes.data(), bytes.size(), p->offset());
        return bytes;
      });
    }
    if (auto p = std::dynamic_pointer_cast<RPCPacketCallDelBlob>(call)) {
      return S::returnBool([&] { return _db("delBlob").delBlob(p->blobId()); });
    }
    // An error packet (an unknown id's) or a kind no client sends.
    if (std::dynamic_pointer_cast<RPCPacketThrowError>(call)) {
      // Sent back as it is, so that the client still gets an answer to its call.
      return call;
    }
    // Returned and not thrown: an exception from here would reach the catch in serveDocDBClient
    // and end the connection.
    return RPCPacketThrowError::make(RPCProtocolErrors::unknownPacketId(ServerComponent, "answer", id));
  }

  const Offer &_offer;
  std::shared_ptr<DatabaseSQLite> _database;
  // Belongs to _database. An unset leaves it in place, but the one branch that decodes calls
  // _attachment first, which throws when nothing is selected.
  std::shared_ptr<StreamCodecInstancing> _codec;
  std::optional<std::string> _name;
};

// Runs one client from its first call to its last. The session is declared after the connection,
// so it is destroyed first and lets go of its database when the client leaves.
inline void serveDocDBClient(std::shared_ptr<Socket> socket, const Offer &offer) {
  try {
    // Answers go out as a head and a body: without this each exchange would
    // wait for the peer's delayed acknowledgement.
    socket->setNoDelay(true);
    // Where writing to a closed socket raises SIGPIPE, a client that has gone would otherwise end
    // the whole process.
    socket->setNoSigPipe(true);
    auto connection = RPCConnection::make(std::move(socket), RPCProtocols::remoteDatabasing());
    Session session(offer);
    while (connection->step()) {
      uint64_t size = 0;
      auto call = connection->receiveCall(ServerComponent, size);
      connection->sendReturn(session.answer(call));
    }
  } catch (const std::exception &error) {
    // An exception that left the thread would call std::terminate and take down every client, so
    // it is caught here and only this connection is lost.
    std::cerr << "client error: " << error.what() << std::endl;
  }
}

// Accepts clients until the process ends, each served on a thread of its
// own; offer must outlive the process.
inline void serve(const std::shared_ptr<Socket> &listener, const Offer &offer) {
  while (true) {
    // std::thread copies its arguments, so std::cref is what makes all threads share one offer.
    std::thread(serveDocDBClient, listener->accept(), std::cref(offer)).detach();
  }
}

} // namespace Tavik::DocDBTestServer
