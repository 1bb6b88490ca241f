// The remote document-database client: against the test server in a forked
// process (real database files, read afterwards by the sqlite3 tool), over
// loopback TCP and a Unix socket; and against a scripted peer in a thread
// that answers with exact, also malformed, packets and records the calls.
#include "Tavik_Attachment.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Database.h"
#include "Tavik_DatabaseRemote.h"
#include "Tavik_DatabaseRemoteRPCSideClient.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCPacketCallGetInAttachment.h"
#include "Tavik_RPCPacketCallKeysInAttachment.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCPacketReturnBlob.h"
#include "Tavik_RPCPacketReturnBlobId.h"
#include "Tavik_RPCPacketReturnBlobInfo.h"
#include "Tavik_RPCPacketReturnDefinitions.h"
#include "Tavik_RPCPacketReturnOptionalBlob.h"
#include "Tavik_RPCPacketReturnString.h"
#include "Tavik_RPCPacketReturnVectorOfKey.h"
#include "Tavik_RPCPacketReturnVectorOfString.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueIdentifier.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "docdb_test_server.h"
#include "sqlite_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test_database_remote {

using namespace Tavik;
using SQLiteTest::TempDir;
using TestSupport::expectError;
using TestSupport::thrown;

// The component name an error carries when the client itself raised it. Errors from the far side
// name another component, such as "Tavik.DocDBServer" or "Tavik.DatabaseSQLite", so comparing with
// this constant shows on which side a check failed.
const std::string Client = "Tavik.DatabaseRemoteRPCSideClient";

// The three attachments share the key concept Item but differ in document type. The blob_id inside
// Entry matters most: storing an Entry makes the client ask about the blob first, which the plain
// int32 document does not need.
const std::string ShopSource = R"(namespace Shop {00000000-0000-0000-0000-0000000000a1} {
  concept Item;
  concept Other;
  struct Entry {
    string name;
    blob_id file;
  };
  attachment<Item, int32> count;
  attachment<Item, Entry> entry;
  attachment<Item, string> text;
};
)";

// Parsed once: the parse is the slowest step of these tests.
std::shared_ptr<Definitions const> shop() {
  // A function-local static is initialised once, on the first call. If the parse throws, it stays
  // uninitialised and the next call tries again, so each test reports the failure instead of
  // working with a null registry.
  static const std::shared_ptr<Definitions const> parsed = [] {
    auto builder = KQMBuilder::make();
    builder->append("shop.kqm", ShopSource);
    std::shared_ptr<KQMDefinitions> model;
    std::shared_ptr<Definitions> definitions;
    if (!KQMHelper::parse(builder, KQMParseReport::make(), model, definitions)) {
      throw std::runtime_error("the test source does not parse");
    }
    return std::shared_ptr<Definitions const>(definitions);
  }();
  return parsed;
}

// Linear search by bare name. It throws instead of returning null, so a misspelt name fails here
// and not later inside a client call.
std::shared_ptr<Attachment> attachmentNamed(const std::shared_ptr<Definitions const> &definitions,
                                            const std::string &name) {
  for (const auto &attachment : definitions->attachments()) {
    if (attachment->typeName.name() == name) {
      return attachment;
    }
  }
  throw std::runtime_error("no attachment " + name);
}

std::shared_ptr<ValueKey> keyOf(const std::shared_ptr<Definitions const> &definitions,
                                const std::shared_ptr<Attachment> &attachment, const UUId &id) {
  // The concept is taken from the registry passed in, so the key refers to that registry's own
  // type objects. Item is fixed because all attachments of the shop are keyed by it. The id is not
  // checked here, which lets a test build a key with an invalid one.
  auto item = TypeConcept::cast(definitions->queryTypes("Item").at(0));
  return ValueKey::make(attachment->typeKey, item, id);
}

// The test server in a forked child, offering names; the files exist before
// the child starts, with the shop's registry in "main".
class ServedDatabases {
public:
  // The order matters: create the files, listen, then fork. Since the socket already listens
  // before the child exists, a client may connect as soon as the constructor returns; the
  // connection waits in the backlog until the child accepts it.
  ServedDatabases(bool local, const std::vector<std::string> &names) : _local(local) {
    for (const auto &name : names) {
      // The handle is local to the loop body and released before the fork, because an SQLite
      // connection must not be carried into a child process.
      auto db = DatabaseSQLite::create(file(name), "served " + name);
      if (name == "main") {
        db->extendDefinitions(shop());
      }
    }
    _offer.names = names;
    // The name "x" is never created; it only yields a path whose parent is the temporary
    // directory.
    _offer.dir = file("x").parent_path();
    // Port "0" lets the kernel pick a free port, so parallel test runs do not collide. The number
    // actually chosen is read back from the socket name below.
    auto listener = local ? Socket::makePassiveLocal(file("s")) : Socket::makePassiveInet("127.0.0.1", "0");
    listener->listen(16);
    const std::string name = listener->sockname();
    _port = name.substr(name.rfind(':') + 1);
    _child = ::fork();
    if (_child == 0) {
      // The child must not return into the test runner. Exceptions are swallowed and _exit ends
      // the process without running destructors or exit handlers on the objects copied from the
      // parent.
      try {
        DocDBTestServer::serve(listener, _offer);
      } catch (...) {
      }
      ::_exit(1);
    }
    // Closes only the parent's copy of the descriptor; the child goes on listening with its own.
    listener->close();
  }
  ~ServedDatabases() {
    ::kill(_child, SIGTERM);
    // Waiting after the signal reaps the child, so no zombie remains, and it happens before the
    // members are destroyed, so the server has ended before the directory object goes.
    int status = 0;
    ::waitpid(_child, &status, 0);
  }
  // Two copies would both signal and reap the same child.
  ServedDatabases(const ServedDatabases &) = delete;
  ServedDatabases &operator=(const ServedDatabases &) = delete;

  // The bare names "s" (the socket) and "x" (the placeholder) stay as they are, others get the
  // suffix: file("main") ends in "main.db". A served database can therefore not be called "s" or
  // "x".
  std::filesystem::path file(const std::string &name) const {
    return name == "s" || name == "x" ? _dir / name : _dir / (name + ".db");
  }
  std::shared_ptr<DatabaseRemote> connect(const std::string &name) const {
    return _local ? DatabaseRemote::connect(name, file("s"))
                  : DatabaseRemote::connect(name, "127.0.0.1", _port);
  }
  std::vector<std::string> databases() const {
    return _local ? DatabaseRemote::databases(file("s")) : DatabaseRemote::databases("127.0.0.1", _port);
  }
  // The same through the document database facade.
  std::shared_ptr<Database> facade(const std::string &name) const {
    return _local ? Database::connect(name, file("s")) : Database::connect(name, "127.0.0.1", _port);
  }
  std::vector<std::string> facadeDatabases() const {
    return _local ? Database::databases(file("s")) : Database::databases("127.0.0.1", _port);
  }

private:
  TempDir _dir;
  bool _local;
  DocDBTestServer::Offer _offer;
  std::string _port;
  pid_t _child = -1;
};

// The road of a client through the server on both transports; the sqlite3
// tool then finds the remote writes in the files.
TEST(DatabaseRemote, ThroughTheTestServer) {
  for (const bool local : {false, true}) {
    SCOPED_TRACE(local ? "unix" : "tcp");
    ServedDatabases served(local, {"main", "spare", "empty"});
    EXPECT_EQ(served.databases(), (std::vector<std::string>{"main", "spare", "empty"}));
    EXPECT_EQ(served.facadeDatabases(), served.databases());
    {
      auto facade = served.facade("main");
      EXPECT_EQ(facade->definitionsHexDigest(), shop()->hexDigest());
      EXPECT_EQ(facade->path(), served.file("main"));
      facade->close();
    }
    // The component is the server's: the name is refused there, and the error travels back through
    // the connect call.
    expectError([&] { served.connect("nope"); }, "DocDBServerErrors", 1, "No database named nope.",
                "Tavik.DocDBServer");

    auto db = served.connect("main");
    auto defs = db->definitions();
    EXPECT_EQ(db->definitionsHexDigest(), shop()->hexDigest());
    EXPECT_EQ(db->codecName(), "StreamBinary");
    EXPECT_EQ(db->documentation(), "served main");
    EXPECT_EQ(db->path(), served.file("main"));
    EXPECT_TRUE(db->uuid().isValid());
    // Attachments and keys come from defs, the registry the client received, and not from shop().
    // The two have equal digests but are separate objects, and the type comparisons below go by
    // pointer.
    auto count = attachmentNamed(defs, "count");
    auto entry = attachmentNamed(defs, "entry");
    auto key = keyOf(defs, count, UUId::create());

    // documents
    EXPECT_FALSE(db->inTransaction());
    db->beginTransaction(DatabaseTransactionMode::Immediate);
    EXPECT_TRUE(db->inTransaction());
    EXPECT_TRUE(db->set(count, key, ValueInt32::make(7)));
    db->commit();
    EXPECT_TRUE(db->has(count, key));
    EXPECT_EQ(valueAs<ValueInt32>(*db->get(count, key)->unwrap()).value, 7);
    auto keys = db->keys(count);
    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(keys->size(), 1u);
    EXPECT_TRUE(keys->at(0)->equal(key));
    // The cast gives both sides the same pointer type. What is compared is identity: the key set
    // must carry the very type object of the attachment.
    EXPECT_EQ(keys->type(), std::static_pointer_cast<Type>(count->keysType));
    auto absent = db->get(count, keyOf(defs, count, UUId::create()));
    // A missing document is a nil optional of the attachment's own optional type, not a null
    // pointer.
    EXPECT_TRUE(absent->isNil());
    EXPECT_EQ(absent->typeOptional(), count->optionalDocumentType);
    db->beginTransaction(DatabaseTransactionMode::Deferred);
    auto gone = keyOf(defs, count, UUId::create());
    db->set(count, gone, ValueInt32::make(1));
    // The first delete finds the document set just before, the second finds nothing. The rollback
    // then discards both steps, so this key leaves no row to count in the file later.
    EXPECT_TRUE(db->del(count, gone));
    EXPECT_FALSE(db->del(count, gone));
    db->rollback();
    // a refusal of the server's backend comes back as its own error
    expectError([&] { db->set(count, gone, ValueInt32::make(1)); }, "SQLiteErrors", 22,
                "attempt to mutate when no transaction is open [set].", "Tavik.DatabaseSQLite");

    // blobs
    const BlobLayout uchar1 = BlobLayout::parse("uchar-1");
    const Blob bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    db->beginTransaction(DatabaseTransactionMode::Immediate);
    const BlobId stored = db->createBlob(uchar1, bytes);
    // A blob id follows from layout and bytes, so the test can compute it independently of the
    // server.
    EXPECT_EQ(stored, BlobId(uchar1, bytes));
    EXPECT_EQ(db->blob(stored), bytes);
    auto info = db->blobInfo(stored);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size(), 10u);
    Blob part(4);
    // Size comes before offset: 4 bytes from offset 5 are the elements at index 5 to 8, that is 6,
    // 7, 8, 9.
    db->readBlob(stored, part.data(), 4, 5);
    EXPECT_EQ(part, (Blob{6, 7, 8, 9}));
    Blob whole(10);
    db->blobRead(info->rowId(), whole.data(), 10);
    EXPECT_EQ(whole, bytes);
    const Blob streamed{9, 8, 7};
    const BlobId streamedId(uchar1, streamed);
    // A stream is addressed by a temporary id until it is closed. The size is declared on
    // creation, and the blob id is handed over on close, once the bytes are written.
    const UUId stream = db->blobStreamCreate(uchar1, 3);
    db->blobStreamWrite(stream, streamed.data(), 3, 0);
    db->blobStreamClose(stream, streamedId);
    EXPECT_EQ(db->blob(streamedId), streamed);
    const Blob zeroFilled{0, 5};
    const BlobId zeroId(uchar1, zeroFilled);
    // Here the id is given in advance, computed from the final bytes {0, 5}, while the blob starts
    // as two zero bytes. It matches its content only after writeBlob, and freezeBlob comes last
    // for that reason.
    EXPECT_TRUE(db->createZeroBlob(zeroId, uchar1, 2));
    db->writeBlob(zeroId, zeroFilled.data(), 2, 0);
    EXPECT_TRUE(db->freezeBlob(zeroId));
    EXPECT_EQ(db->blobIds(), (std::set<BlobId>{stored, streamedId, zeroId}));
    EXPECT_EQ(db->blobInfos({stored, zeroId}).size(), 2u);
    EXPECT_EQ(db->blobStatistics()->count(), 3u);
    // Deleting this blob leaves two in the file and provides a well-formed id whose blob is known
    // to be missing.
    EXPECT_TRUE(db->delBlob(zeroId));
    // a document holding a blob id: the server must hold the blob
    auto document = ValueStructure::make(TypeStructure::cast(entry->documentType));
    document->set("name", ValueString::make("manual"));
    document->set("file", ValueBlobId::make(stored));
    EXPECT_TRUE(db->set(entry, key, document));
    document->set("file", ValueBlobId::make(zeroId));
    // The refusal names the client as component. It does not end the transaction, so the commit
    // below still stores the document with the valid blob id.
    expectError([&] { db->set(entry, key, document); }, "DatabaseErrors", 11,
                "Missing blob " + zeroId.hexString() + ".", Client);
    db->commit();
    EXPECT_GT(db->dataVersion(), 0);

    // the cached registry stays after extending the server's
    auto more = Definitions::make();
    db->extendDefinitions(more);
    // A pointer comparison: the client keeps the same registry object and does not fetch a new
    // one.
    EXPECT_EQ(db->definitions(), defs);

    db->close();
    EXPECT_TRUE(db->isClosed());
    expectError([&] { db->commit(); }, "DatabaseRemoteErrors", 10, "The connection to the server is closed.",
                "Tavik.DatabaseRemoteRPCSideClient");
    // Answered from the cache, so it still works on a closed client, whereas commit needs the
    // connection.
    EXPECT_EQ(db->definitions(), defs);

    EXPECT_EQ(SQLiteTest::sqlite3(served.file("main"), "PRAGMA integrity_check"), "ok\n");
    // One row for the count and one for the entry, both under the same key. The rolled back
    // document is absent.
    EXPECT_EQ(SQLiteTest::sqlite3(served.file("main"), "SELECT count(*) FROM kq_attachment"), "2\n");
    // The created and the streamed blob; the zero blob was deleted.
    EXPECT_EQ(SQLiteTest::sqlite3(served.file("main"), "SELECT count(*) FROM kq_blob"), "2\n");
    // The int32 7 is stored as four little-endian bytes, 07 00 00 00, which hex() prints without
    // spaces.
    EXPECT_EQ(SQLiteTest::sqlite3(served.file("main"),
                                  "SELECT hex(data) FROM kq_attachment WHERE attachment_rid = '" +
                                      count->runtimeId.uuidString() + "'"),
              "07000000\n");
  }
}

// ---- a scripted peer ---------------------------------------------------------------

std::shared_ptr<StreamTokenBinaryCodec> codec() { return StreamTokenBinaryCodec::Instance(); }

// Well-formed answers pass through the regular packet encoder; rawBody serves those it would not
// produce.
Blob bodyOf(const std::shared_ptr<RPCPacket> &packet) {
  return RPCPacketEncoder::encode(codec()->createEncoder(), codec(), packet);
}

// A body of an id and field bytes made by hand.
Blob rawBody(const UUId &id, const std::function<void(const std::shared_ptr<StreamWriting> &)> &fields) {
  // The fields are encoded on their own and then wrapped as one blob behind the packet id. The
  // envelope is thus intact while the fields may lie, for example by announcing elements that do
  // not follow.
  auto inner = codec()->createEncoder();
  fields(inner);
  auto outer = codec()->createEncoder();
  outer->writeUUId(id);
  outer->writeBlob(inner->endEncoding());
  return outer->endEncoding();
}

// Answers each call with the next of its bodies and records the call's log
// text; closes when they run out or the client closes.
class ScriptedPeer {
public:
  explicit ScriptedPeer(std::vector<Blob> answers) {
    auto listener = Socket::makePassiveInet("127.0.0.1", "0");
    listener->listen(1);
    const std::string name = listener->sockname();
    _port = name.substr(name.rfind(':') + 1);
    // Listening and reading the port are done before the thread starts, so port() is valid at once
    // and the client can connect without waiting. The lambda owns the answers and shares the
    // listener, but holds a bare this, so the peer must outlive its thread.
    _thread = std::thread([this, listener, answers = std::move(answers)] {
      auto socket = listener->accept();
      socket->setNoDelay(true);
      auto connection = RPCConnection::make(socket, RPCProtocols::remoteDatabasing());
      for (const Blob &answer : answers) {
        if (!connection->step()) {
          return;
        }
        uint64_t size = 0;
        calls.push_back(connection->receiveCall("Tavik.TestPeer", size)->representation());
        connection->sendData(answer);
      }
      // With the answers used up, one further call is still recorded and then the connection is
      // closed. An unexpected call thus shows up in calls, and the client gets an error instead of
      // waiting for an answer.
      while (connection->step()) {
        uint64_t size = 0;
        calls.push_back(connection->receiveCall("Tavik.TestPeer", size)->representation());
        connection->close();
        return;
      }
    });
  }
  ~ScriptedPeer() { join(); }
  void join() {
    // The check lets a test join explicitly and the destructor join again. Close the client first:
    // until then the thread may still be waiting for its next call.
    if (_thread.joinable()) {
      _thread.join();
    }
  }
  const std::string &port() const { return _port; }

  // Written by the thread without a lock, so read it only after join().
  std::vector<std::string> calls;

private:
  std::string _port;
  std::thread _thread;
};

// The three answers that select a database of the registry.
std::vector<Blob> selecting(const std::shared_ptr<Definitions const> &definitions,
                            std::vector<Blob> more = {}) {
  // The order must match the calls made on connecting: CallSetDatabase, CallDefinitions,
  // CallCodecName. Answers in more then belong to the calls the test makes itself.
  std::vector<Blob> answers = {bodyOf(RPCPacketReturnVoid::make()),
                               bodyOf(RPCPacketReturnDefinitions::make(definitions)),
                               bodyOf(RPCPacketReturnString::make("StreamBinary"))};
  answers.insert(answers.end(), more.begin(), more.end());
  return answers;
}

TEST(DatabaseRemote, ConnectSelectsThenCachesRegistryAndCodec) {
  auto defs = shop();
  ScriptedPeer peer(selecting(defs));
  auto db = DatabaseRemote::connect("main", "127.0.0.1", peer.port());
  db->close();
  peer.join();
  EXPECT_EQ(peer.calls,
            (std::vector<std::string>{"CallSetDatabase(main)", "CallDefinitions", "CallCodecName"}));
  // The connection is gone by now, so the digest can only come from the cached registry.
  EXPECT_EQ(db->definitionsHexDigest(), defs->hexDigest());

  // a refused name raises the server's own error, naming its process and host
  ScriptedPeer refusing({bodyOf(RPCPacketThrowError::make(
      Error("farhost", "farproc", "Tavik.Far", "FarErrors", 3, "No such database [setDatabase].")))});
  const Error refused = thrown([&] { DatabaseRemote::connect("main", "127.0.0.1", refusing.port()); });
  // Error takes the host before the process, but the text prints process@host. The recorded calls
  // below show that connecting stops at the refusal and does not ask for definitions.
  EXPECT_STREQ(refused.what(), "[farproc@farhost]:Tavik.Far:FarErrors:3:No such database [setDatabase].");
  refusing.join();
  EXPECT_EQ(refusing.calls, (std::vector<std::string>{"CallSetDatabase(main)"}));

  // a client that selected nothing has no registry
  ScriptedPeer listing({bodyOf(RPCPacketReturnVectorOfString::make({"b", "a"}))});
  auto unselected = DatabaseRemoteRPCSideClient::make(Socket::makeActiveInet("127.0.0.1", listing.port(), 2));
  // The names keep the order of the answer; the client does not sort them.
  EXPECT_EQ(unselected->databases(), (std::vector<std::string>{"b", "a"}));
  expectError([&] { unselected->definitions(); }, "DatabaseRemoteErrors", 0,
              "No current database [definitions].", Client);
  expectError([&] { unselected->definitionsHexDigest(); }, "DatabaseRemoteErrors", 0,
              "No current database [definitionsHexDigest].", Client);
  unselected->close();
}

TEST(DatabaseRemote, ChecksBeforeSending) {
  auto defs = shop();
  auto count = attachmentNamed(defs, "count");
  auto entry = attachmentNamed(defs, "entry");
  // The null info is the answer for a blob the server does not hold. It is the single answer
  // beyond the selection, so the first three checks below must fail without a call.
  ScriptedPeer peer(selecting(defs, {bodyOf(RPCPacketReturnBlobInfo::make(nullptr))}));
  auto db = DatabaseRemote::connect("main", "127.0.0.1", peer.port());
  expectError([&] { db->has(count, keyOf(defs, count, UUId())); }, "KeyErrors", 10,
              "the instanceId of the key is invalid [has].", Client);
  expectError([&] { db->get(count, nullptr); }, "ContainerErrors", 0, "Unexpected null value [get].", Client);
  expectError([&] { db->set(count, keyOf(defs, count, UUId::create()), ValueString::make("x")); },
              "TypeErrors", 110, "expected int32, got string [set].", Client);
  // A valid id computed from one byte, for a blob that was never stored.
  const BlobId unknown = BlobId(BlobLayout::parse("uchar-1"), Blob{1});
  auto document = ValueStructure::make(TypeStructure::cast(entry->documentType));
  document->set("file", ValueBlobId::make(unknown));
  expectError([&] { db->set(entry, keyOf(defs, entry, UUId::create()), document); }, "DatabaseErrors", 11,
              "Missing blob " + unknown.hexString() + ".", Client);
  db->close();
  peer.join();
  // only the blob's info was asked, and no set was sent
  EXPECT_EQ(peer.calls, (std::vector<std::string>{"CallSetDatabase(main)", "CallDefinitions", "CallCodecName",
                                                  "CallBlobInfo(" + unknown.hexString() + ")"}));
}

TEST(DatabaseRemote, ShortReadsLeaveTheBuffer) {
  auto defs = shop();
  const BlobId id = BlobId(BlobLayout::parse("uchar-1"), Blob{1});
  ScriptedPeer peer(selecting(defs, {bodyOf(RPCPacketReturnBlob::make(Blob{1, 2, 3, 4})),
                                     bodyOf(RPCPacketReturnBlob::make(Blob{1, 2}))}));
  auto db = DatabaseRemote::connect("main", "127.0.0.1", peer.port());
  // The filler 0xee occurs in neither answer, so even a partial copy into the buffer would be
  // noticed.
  Blob buffer(10, 0xee);
  expectError([&] { db->readBlob(id, buffer.data(), 10, 0); }, "SQLiteBlobErrors", 10,
              "Blob size mismatch for " + id.hexString() + " required 10, got 4 [readBlob].", Client);
  EXPECT_EQ(buffer, Blob(10, 0xee));
  // The two read calls report a short answer under different domains and codes, and this one names
  // the row id, passed through unchanged even when negative.
  expectError([&] { db->blobRead(-3, buffer.data(), 8); }, "SQLiteErrors", 40,
              "Blob size mismatch for rowId -3 required 8, got 2 [blobRead].", Client);
  EXPECT_EQ(buffer, Blob(10, 0xee));
  db->close();
}

// Bad answers, one table: each row selects the shop's registry (or answers
// the selection badly) and then answers one call.
TEST(DatabaseRemote, BadAnswersTable) {
  auto defs = shop();
  auto count = attachmentNamed(defs, "count");
  const BlobLayout uchar1 = BlobLayout::parse("uchar-1");
  // A well-formed id that no concept of the shop has.
  const UUId lacking = UUId::parse("4b1e0c9a-0000-4000-8000-00000000beef");
  struct Row {
    std::string what;
    std::vector<Blob> answers;
    std::function<void(DatabaseRemote &)> action; // empty: connecting fails
    std::string domain;
    // A negative code means the code is not compared.
    int64_t code;
    // An empty message means the text is not compared.
    std::string message;
  };
  // How the less obvious rows fail: the key count promises 2^64-1 keys but none follow, so
  // decoding must end with a stream error. The one-byte document is too short for an int32, which
  // needs four. For createBlob the client computes the id of the bytes it sent, {1}, and compares
  // it with the answered id of {2}. The rows for a null registry and an unknown codec stop after
  // two and three answers, because connecting itself fails there.
  const std::vector<Row> rows = {
      {"key count 2^64-1",
       selecting(defs, {rawBody(RPCPacketReturnVectorOfKey::PacketId,
                                [](auto &s) { s->writeUInt64(~uint64_t(0)); })}),
       [&](DatabaseRemote &db) { db.keys(count); }, "StreamErrors", 2, ""},
      {"key of a concept the registry lacks",
       selecting(defs, {bodyOf(RPCPacketReturnVectorOfKey::make({Key(UUId::create(), lacking)}))}),
       [&](DatabaseRemote &db) { db.keys(count); }, "TypeErrors", 85, ""},
      {"document that does not decode", selecting(defs, {bodyOf(RPCPacketReturnOptionalBlob::make(Blob{1}))}),
       [&](DatabaseRemote &db) { db.get(count, keyOf(defs, count, UUId::create())); }, "StreamErrors", 2, ""},
      {"answered blob id of other bytes",
       selecting(defs, {bodyOf(RPCPacketReturnBlobId::make(BlobId(uchar1, Blob{2})))}),
       [&](DatabaseRemote &db) { db.createBlob(uchar1, Blob{1}); }, "SQLiteBlobErrors", 12,
       "the blob id " + BlobId(uchar1, Blob{2}).hexString() + " is not the id " +
           BlobId(uchar1, Blob{1}).hexString() + " of the stored bytes [createBlob]."},
      {"null registry",
       {bodyOf(RPCPacketReturnVoid::make()), bodyOf(RPCPacketReturnDefinitions::make(nullptr))},
       nullptr,
       "ContainerErrors",
       0,
       "Unexpected null value [setDatabase]."},
      {"unknown codec",
       {bodyOf(RPCPacketReturnVoid::make()), bodyOf(RPCPacketReturnDefinitions::make(defs)),
        bodyOf(RPCPacketReturnString::make("StreamNone"))},
       nullptr,
       "CodecErrors",
       -1,
       ""},
      {"answer of another kind", selecting(defs, {bodyOf(RPCPacketReturnVoid::make())}),
       [&](DatabaseRemote &db) { db.inTransaction(); }, "RPCErrors", 10,
       "Expected return packet ReturnBool, got packet ReturnVoid."},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedPeer peer(row.answers);
    // The client lives inside the lambda, so it is released while the exception unwinds, before
    // the peer is joined below.
    const Error error = thrown([&] {
      auto db = DatabaseRemote::connect("main", "127.0.0.1", peer.port());
      if (row.action) {
        row.action(*db);
      }
    });
    EXPECT_EQ(error.domain, row.domain) << error.message;
    if (row.code >= 0) {
      EXPECT_EQ(error.code, row.code) << error.message;
    }
    if (!row.message.empty()) {
      EXPECT_EQ(error.message, row.message);
    }
    peer.join();
  }
}

} // namespace test_database_remote
