// The commit database served to many clients: the remote backend and its
// side client, the server side of the protocol and the server with a thread
// per client. Servers listen on 127.0.0.1 with an ephemeral port; clients run
// in this thread, in other threads and in forked processes; files are read
// back by the sqlite3 tool.
#include "Tavik_BlobId.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_Cancelation.h"
#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseRemoteRPCSideClient.h"
#include "Tavik_CommitDatabaseRemoteRPCSideServer.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Logging.h"
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCPacketCallBeginTransaction.h"
#include "Tavik_RPCPacketCallBlobRead.h"
#include "Tavik_RPCPacketCallBlobStreamCreate.h"
#include "Tavik_RPCPacketCallCreateBlobWithId.h"
#include "Tavik_RPCPacketCallCreateBlobs.h"
#include "Tavik_RPCPacketCallCreateCommitData.h"
#include "Tavik_RPCPacketCallCreateZeroBlob.h"
#include "Tavik_RPCPacketCallExtendDefinitions.h"
#include "Tavik_RPCPacketCallPing.h"
#include "Tavik_RPCPacketCallReadBlob.h"
#include "Tavik_RPCPacketReturnBlob.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCPacketThrowError.h"
#include "Tavik_RPCProtocols.h"
#include "Tavik_RPCSideClientCall.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_Value.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "commit_test_support.h"
#include "sqlite_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace test_commit_server {

using namespace Tavik;
using SQLiteTest::TempDir;
using TestSupport::expectError;
using TestSupport::thrown;

std::string portOf(const std::string &address) { return address.substr(address.rfind(':') + 1); }

// The text after "[process@host]" of an error's what().
std::string tail(const Error &error) {
  // The cut falls after the bracket and keeps the colon, so "[p@h]:X" gives ":X"; the expected
  // texts in the tests therefore start with a colon. The process and host are dropped because they
  // differ from run to run.
  const std::string text = error.what();
  return text.substr(text.find("]:") + 1);
}

// True once the peer has ended the connection (an orderly close or a reset).
bool seesEnd(const std::shared_ptr<Socket> &socket) {
  // Asks for a single byte: receiving 0 bytes is an orderly end, an error counts as a reset. A
  // byte that does arrive is consumed and gives false, so a true result also says that the peer
  // sent nothing more before it ended.
  uint8_t byte = 0;
  try {
    return socket->receive(&byte, 1) == 0;
  } catch (const Error &) {
    return true;
  }
}

// Reads what the peer sends until it closes: the bytes, or empty when none came
// before the end (or a reset).
std::string bytesUntilEnd(const std::shared_ptr<Socket> &socket) {
  // Declared outside the try block so that the bytes received before a reset are still returned.
  std::string bytes;
  uint8_t buffer[4096];
  try {
    for (;;) {
      const auto n = socket->receive(buffer, sizeof(buffer));
      if (n == 0) {
        break;
      }
      bytes.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n));
    }
  } catch (const Error &) {
  }
  return bytes;
}

// Reads the size of the process's address space from Linux's proc file system. "VmSize:" is 7
// characters long; stoull skips the blanks after it and stops at the unit. The figure covers
// reserved memory too, so a large buffer or a thread stack shows even when its pages are
// untouched. Gives 0 when there is no such line.
uint64_t virtualMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      return std::stoull(line.substr(7));
    }
  }
  return 0;
}

bool contains(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A commit database file with the test registry, served on 127.0.0.1. The
// test thread is the host: connect() makes a client and steps once to hand
// it to its thread.
class CommitServerTest : public ::testing::Test {
protected:
  // The file must exist with its definitions before the server is made on it, as make refuses a
  // missing file. Port "0" leaves the choice to the system, so the real port is read back from the
  // listener's own name.
  void SetUp() override {
    CommitDatabase::create(file, "served")->extendDefinitions(r.defs);
    auto listener = Socket::makePassiveInet("127.0.0.1", "0");
    server = CommitDatabaseServer::make(file, listener, log, cancelation);
    server->start();
    port = portOf(listener->sockname());
  }
  // Tests that look into the file or the log call finish themselves first; this second call then
  // does nothing more.
  void TearDown() override { server->finish(); }

  // The client connects before the server has accepted it, which works in one thread because this
  // connect waits for no answer. A call made before the step would wait for a client thread that
  // does not exist yet. The facade's connect does make calls, hence the host thread in the next
  // test.
  std::shared_ptr<CommitDatabaseRemote> connect() {
    auto remote = CommitDatabaseRemote::connect("127.0.0.1", port);
    EXPECT_TRUE(server->step(1));
    return remote;
  }
  // A bare connection for tests that send bytes of their own making or just watch how the server
  // ends it.
  std::shared_ptr<Socket> connectRaw() {
    auto socket = Socket::makeActiveInet("127.0.0.1", port, 2);
    EXPECT_TRUE(server->step(1));
    return socket;
  }
  // Speaks the protocol without the client class, so a test can send packets that class would not
  // send and look at the answer packet itself.
  std::shared_ptr<RPCConnection> connectCalls() {
    return RPCConnection::make(connectRaw(), RPCProtocols::remoteCommitDatabasing());
  }

  CommitTest::Registry r;
  // Declared before file, which is built from it, and before server, so that the server is
  // destroyed before the directory it works in.
  TempDir dir;
  std::filesystem::path file = dir / "served.kqc";
  std::shared_ptr<LoggerReport> log = LoggerReport::make(0);
  std::shared_ptr<Cancelation> cancelation = Cancelation::make();
  std::shared_ptr<CommitDatabaseServer> server;
  std::string port;
};

// The facade's own connect, with a host thread stepping the server meanwhile:
// it reads the codec and the registry as it connects.
TEST_F(CommitServerTest, TheFacadeConnectsToTheServer) {
  // Shared by the two threads: the host loop looks at it after each step, so it ends soon after
  // the flag goes false.
  std::atomic<bool> hosting{true};
  std::thread host([&] {
    while (hosting) {
      server->step(1);
    }
  });
  // An exception leaving the test body here would destroy a thread that is still joinable, which
  // terminates the process. It is turned into a test failure instead, and the host is stopped and
  // joined on either path.
  try {
    auto db = CommitDatabase::connect("127.0.0.1", port);
    EXPECT_TRUE(std::dynamic_pointer_cast<CommitDatabaseRemote>(db->commitDatabasing()));
    EXPECT_EQ(db->definitionsHexDigest(), CommitDatabase::open(file, true)->definitionsHexDigest());
    auto name = db->definitions()->checkAttachment(r.name->runtimeId);
    auto m = CommitMutableState::make(db->initialState());
    m->set(name, r.key(CommitTest::K1), ValueString::make("v"));
    const CommitId id = db->commitMutations("through the facade", m);
    db->close();
    // The file is opened directly, past the server, to see that the commit reached the disk and is
    // the only one there.
    EXPECT_EQ(CommitDatabase::open(file, true)->commitIds(), std::set<CommitId>{id});
  } catch (const std::exception &error) {
    ADD_FAILURE() << error.what();
  }
  hosting = false;
  host.join();
}

TEST_F(CommitServerTest, ARemoteFacadeWorksAsTheLocalFile) {
  // connect() has already handed the client to its thread, so the calls the facade makes here are
  // answered without another step.
  auto db = CommitDatabase::make(connect());
  auto remote = std::dynamic_pointer_cast<CommitDatabaseRemote>(db->commitDatabasing());
  ASSERT_TRUE(remote);
  auto name = db->definitions()->checkAttachment(r.name->runtimeId);
  auto m = CommitMutableState::make(db->initialState());
  const char *const keys[] = {CommitTest::K1, CommitTest::K2, "00000000-0000-4000-8000-000000000003"};
  for (int i = 0; i < 3; ++i) {
    m->set(name, r.key(keys[i]), ValueString::make("v" + std::to_string(i)));
  }
  const CommitId id = db->commitMutations("remote", m);
  const Blob bytes{1, 2, 3, 4};
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  const BlobId blobId(layout, bytes);
  EXPECT_TRUE(remote->createBlob(blobId, layout, bytes));
  uint8_t buffer[4] = {};
  remote->readBlob(blobId, buffer, 4, 0);
  EXPECT_EQ(Blob(buffer, buffer + 4), bytes);
  // The path is the one of the served file, as the server reports it.
  EXPECT_EQ(remote->path(), file);
  EXPECT_GT(remote->ping(), 0.0);
  EXPECT_GT(remote->uploadSpeed(1), 0.0);
  EXPECT_GT(remote->downloadSpeed(1), 0.0);
  // an error of the server's backend arrives with its six fields
  const Error refused = thrown([&] { remote->commit(); });
  EXPECT_EQ(refused.hostname, Socket::hostname());
  EXPECT_NE(refused.component, CommitDatabaseRemoteRPCSideClient::Component);
  remote->close();

  auto local = CommitDatabase::open(file, true);
  EXPECT_EQ(local->commitIds(), std::set<CommitId>{id});
  // The loop above wrote "v" and the index, so the second key, K2, holds "v1".
  EXPECT_EQ(valueAs<ValueString>(*local->state(id)->get(name, r.key(CommitTest::K2))->unwrap()).value, "v1");
  EXPECT_EQ(local->commitDatabasing()->blob(blobId), bytes);
  EXPECT_EQ(SQLiteTest::sqlite3(file, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT label FROM kq_commit"), "remote\n");
}

TEST_F(CommitServerTest, LogLinesOfAClient) {
  auto connection = connectCalls();
  // The server names a peer by the address of the client's end, which is this socket's own name.
  // It is read here while the connection is open.
  const std::string peer = "[" + connection->socket()->sockname() + "]:";
  for (int i = 0; i < 2; ++i) {
    RPCSideClientCall::returnPong(connection->call("Tavik.Test", RPCPacketCallPing::make()));
  }
  connection->close();
  // Finish waits for the client's thread, so its "Loop Ended" line is in the log before the lines
  // are read.
  server->finish();
  const auto &lines = log->messages();
  // An assertion, since the lines below are read by index and a shorter log would be read past its
  // end.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "CRI:Waiting at 127.0.0.1:" + port);
  EXPECT_EQ(lines[1], "INF:" + peer + "Loop Started");
  EXPECT_EQ(lines[2], "DBG:" + peer + "1:CallPing -> ReturnPong [26 -> 26]");
  EXPECT_EQ(lines[3], "DBG:" + peer + "2:CallPing -> ReturnPong [26 -> 26]");
  EXPECT_EQ(lines[4], "INF:" + peer + "Loop Ended");
  // the listener is closed: a step reports its error and answers false
  EXPECT_FALSE(server->step(0));
  const std::string last = log->messages().back();
  // Searching backwards from position 0 can only match at the very start, so this is a test for a
  // prefix; the same form is used throughout these tests.
  EXPECT_EQ(last.rfind("CRI:*Client Error*\n[", 0), 0u) << last;
  EXPECT_NE(last.find("Bad file descriptor"), std::string::npos) << last;
}

TEST_F(CommitServerTest, MakeRefusesWhatHoldsNoCommitDatabase) {
  const auto plain = dir / "plain.db";
  SQLiteTest::sqlite3(plain, "CREATE TABLE t (x)");
  const auto missing = dir / "missing.kqc";
  // Two ways to fail, with different error domains: no file at all, and a valid SQLite file whose
  // only table is not part of the commit schema.
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {missing, ":Tavik.CommitDatabaseServer:DatabaseErrors:1:no such file " + missing.string() + " [make]."},
      {plain, ":Tavik.CommitDatabaseServer:SQLiteCommitErrors:0:The SQL schema of " + plain.string() +
                  " is not compatible with commit [make]."},
  };
  for (const auto &[path, text] : cases) {
    const Error error = thrown(
        [&] { CommitDatabaseServer::make(path, Socket::makePassiveInet("127.0.0.1", "0"), log, nullptr); });
    EXPECT_EQ(tail(error), text);
  }
}

// An answering end of the protocol that answers every call with answer (or,
// with none, closes at the first call), counting the calls.
struct FakeServer {
  explicit FakeServer(std::shared_ptr<RPCPacket> answer) : answer(std::move(answer)) {
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns, even if accept has not been reached.
    listener->listen(1);
    thread = std::thread([this] {
      auto connection = RPCConnection::make(listener->accept(), RPCProtocols::remoteCommitDatabasing());
      while (connection->step()) {
        uint64_t size = 0;
        connection->receiveCall("Tavik.Test", size);
        // Counted before the answer is sent, so a client that has its answer also finds its call
        // in the count.
        ++calls;
        // Inside the constructor the bare name means the parameter, which has been moved from;
        // this-> reaches the member. Returning here drops the connection, so the client sees the
        // end in place of an answer.
        if (!this->answer) {
          return;
        }
        connection->sendReturn(this->answer);
      }
    });
  }
  // The thread leaves its loop only when the connection ends, so the client must be closed or
  // destroyed before this join. The tests declare the remote after the fake server, which gives
  // that order.
  ~FakeServer() { thread.join(); }
  std::string port() const { return portOf(listener->sockname()); }

  std::shared_ptr<Socket> listener = Socket::makePassiveInet("127.0.0.1", "0");
  std::shared_ptr<RPCPacket> answer;
  std::atomic<int> calls{0};
  std::thread thread;
};

TEST(CommitServerClient, ShortAnswersAndTheClosedClient) {
  // Whatever is asked, the answer is a blob of four bytes of value 9, so only requests for 4 bytes
  // can fit.
  FakeServer fake(RPCPacketReturnBlob::make(Blob(4, 9)));
  auto remote = CommitDatabaseRemote::connect("127.0.0.1", fake.port());
  const BlobId id(BlobLayout::parse("uchar-1"), Blob{1});
  uint8_t buffer[10];
  std::fill(buffer, buffer + 10, 0xee);
  expectError([&] { remote->readBlob(id, buffer, 10, 0); }, "SQLiteBlobErrors", 10,
              "Blob size mismatch for " + id.hexString() + " required 10, got 4 [readBlob].",
              CommitDatabaseRemoteRPCSideClient::Component);
  expectError([&] { remote->blobRead(7, buffer, 10); }, "SQLiteErrors", 40,
              "Blob size mismatch for rowId 7 required 10, got 4 [blobRead].",
              CommitDatabaseRemoteRPCSideClient::Component);
  // The size is compared before anything is copied: the caller's buffer keeps its filling when the
  // answer is too short.
  EXPECT_TRUE(std::all_of(buffer, buffer + 10, [](uint8_t b) { return b == 0xee; }));
  remote->readBlob(id, buffer, 4, 0);
  EXPECT_EQ(buffer[3], 9);
  // A size mismatch is an error of one call and leaves the connection usable, unlike the failed
  // exchange in the next test.
  EXPECT_FALSE(remote->isClosed());

  remote->close();
  EXPECT_TRUE(remote->isClosed());
  // Compared again at the end: the count must stand still, which shows that the calls on a closed
  // client are refused without reaching the server.
  const int before = fake.calls;
  EXPECT_EQ(
      tail(thrown([&] { remote->path(); })),
      ":Tavik.CommitDatabaseRemoteRPCSideClient:CommitDatabasingErrors:0:The connection to the server is "
      "closed.");
  for (const auto &call : std::vector<std::function<void()>>{
           [&] { remote->blobIds(); }, [&] { remote->ping(); }, [&] { remote->uploadSpeed(1); },
           [&] { remote->commitDatas(); }, [&] { remote->readBlob(id, buffer, 1, 0); }}) {
    expectError(call, "CommitDatabasingErrors", 0, "The connection to the server is closed.");
  }
  // the transaction calls make no check: the socket layer refuses them
  expectError([&] { remote->beginTransaction(DatabaseTransactionMode::Deferred); }, "GeneralErrors", 1);
  EXPECT_EQ(fake.calls, before);
}

TEST(CommitServerClient, AFailedCallClosesTheClient) {
  // With no answer to give, the fake server ends the connection at the first call. The ping fails
  // as a message error; the client then counts as closed, and the next call gets the same refusal
  // as after close().
  FakeServer fake(nullptr);
  auto remote = CommitDatabaseRemote::connect("127.0.0.1", fake.port());
  expectError([&] { remote->ping(); }, "RPCMessageErrors", 1);
  EXPECT_TRUE(remote->isClosed());
  expectError([&] { remote->path(); }, "CommitDatabasingErrors", 0,
              "The connection to the server is closed.");
}

TEST_F(CommitServerTest, AClientGoneMidTransactionLeavesNoChange) {
  auto remote = connect();
  const Blob bytes{5, 6};
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  remote->beginTransaction(DatabaseTransactionMode::Immediate);
  EXPECT_TRUE(remote->createBlob(BlobId(layout, bytes), layout, bytes));
  EXPECT_TRUE(remote->inTransaction());
  // Closed with the transaction still open. The blob was visible to this client alone and must be
  // rolled back when the connection goes.
  remote->close();
  // Waits for the client's thread to end, so that the sqlite3 tool reads the file after the
  // rollback and not during it.
  server->finish();
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_blob"), "0\n");
  EXPECT_EQ(SQLiteTest::sqlite3(file, "PRAGMA integrity_check"), "ok\n");
}

TEST_F(CommitServerTest, FinishIsBoundedWithIdleAndStalledClients) {
  std::vector<std::shared_ptr<Socket>> idle;
  for (int i = 0; i < 3; ++i) {
    auto connection = connectCalls();
    // An answered ping proves that the client's thread is running and has gone back to wait for
    // the next call.
    RPCSideClientCall::returnPong(connection->call("Tavik.Test", RPCPacketCallPing::make()));
    // Holding the socket keeps the connection open after the RPCConnection goes out of scope;
    // otherwise the client would not be idle but gone.
    idle.push_back(connection->socket());
  }
  auto stalled = connectRaw();
  // Four of the eight header bytes: the thread that reads them is left waiting in the middle of a
  // frame. The short sleep gives it time to get there.
  const uint8_t head[4] = {0, 0, 0, 0};
  stalled->send(head, sizeof head);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  server->finish();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(server->clientCount(), 0u);
  for (const auto &socket : idle) {
    EXPECT_TRUE(seesEnd(socket));
  }
  EXPECT_TRUE(seesEnd(stalled));
  server->finish(); // a second call does nothing more
}

TEST_F(CommitServerTest, CancellationEndsIdleClients) {
  auto socket = connectRaw();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cancelation->cancel();
  // Neither step nor finish is called in between, so the end can only come from the cancelation.
  EXPECT_TRUE(seesEnd(socket));
}

TEST_F(CommitServerTest, FinishedClientThreadsAreJoinedByStep) {
  auto churn = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto socket = connectRaw();
      socket->close();
    }
    // A client thread needs a moment to notice that its peer is gone, and only then can a step
    // join it. The loop polls for at most 400 times 5 ms, about 2 seconds.
    for (int i = 0; i < 400 && server->clientCount() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      server->step(0);
    }
    EXPECT_EQ(server->clientCount(), 0u);
  };
  // The allocator's per-thread arenas (up to 8 per core, 64 MiB each) would
  // hide what is measured: stacks.
  mallopt(M_ARENA_MAX, 1);
  // A first round before measuring, so that memory taken once and then kept is already part of the
  // starting figure.
  churn(20);
  const uint64_t before = virtualMemoryKiB();
  churn(200);
  // 200 unjoined threads would keep 200 more stacks (8 MiB each by default)
  EXPECT_LT(virtualMemoryKiB(), before + 64 * 1024);
}

// Raises on its first "Loop Started" line: that client ends, the server and
// the others go on.
class RaisingLogger : public Logging {
public:
  void log(uint8_t, const std::string &message) override {
    // The exchange is reached only for a "Loop Started" line, and it gives back the old value, so
    // exactly one thread finds false and throws. Client threads call the logger at the same time,
    // hence the atomic.
    if (message.find("Loop Started") != std::string::npos && !raised.exchange(true)) {
      throw std::runtime_error("logger failed");
    }
  }
  std::atomic<bool> raised{false};
};

TEST(CommitServerThreads, ARaisingLoggerEndsOneClientOnly) {
  TempDir dir;
  const auto file = dir / "served.kqc";
  CommitDatabase::create(file, "served");
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  auto logger = std::make_shared<RaisingLogger>();
  auto server = CommitDatabaseServer::make(file, listener, logger, nullptr);
  server->start();
  const std::string port = portOf(listener->sockname());
  auto first = Socket::makeActiveInet("127.0.0.1", port, 2);
  ASSERT_TRUE(server->step(1));
  // Waiting for this end makes sure that the first client took the raise before the second
  // connects; without it the two threads could reach the logger in either order.
  EXPECT_TRUE(seesEnd(first));
  auto second = CommitDatabaseRemote::connect("127.0.0.1", port);
  ASSERT_TRUE(server->step(1));
  EXPECT_GT(second->ping(), 0.0);
  second->close();
  server->finish();
  EXPECT_TRUE(logger->raised);
}

// Peers that the server drops: each leaves one warning line between its
// "Loop Started" and "Loop Ended", naming it and the reason, and ends within
// the idle time; an honest client of the same server, calling all along, and
// one that comes afterwards are served. Over TCP and over a Unix socket.
TEST(CommitServerPeers, DroppedPeersAreLoggedOnceAndTheOthersGoOn) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool closes; // the peer closes after sending, instead of waiting
    std::string reason;
  };
  // Builds a frame as the peer would send it: the length in 8 bytes, highest byte first, then the
  // body. The length is written as given and not checked against the body, so frame(100, five
  // bytes) announces 100 bytes and delivers 5.
  auto frame = [](uint64_t length, std::vector<uint8_t> body) {
    std::vector<uint8_t> bytes;
    for (int shift = 56; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<uint8_t>(length >> shift));
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  const std::string idle = "the idle time of 300 ms";
  // The oversized case is eight bytes of 0xFF, read as the length 2^64 - 1 and refused from the
  // header alone. Where a reason has more text after it, as with the bad frame, the case gives
  // only its beginning.
  const std::vector<Case> cases = {
      {"bad frame", frame(10, std::vector<uint8_t>(10, 0xAB)), false, "bad frame of 10 bytes, "},
      {"oversized", std::vector<uint8_t>(8, 0xFF), false,
       "oversized frame, message size 18446744073709551615 is greater than 2147483647 [step]."},
      {"half frame", frame(100, std::vector<uint8_t>(5, 1)), false,
       "half frame, 5 of 100 body bytes, then silent for " + idle},
      {"half header", {0, 0, 0}, false, "half frame, 3 of 8 header bytes, then silent for " + idle},
      {"half frame, closed", frame(100, std::vector<uint8_t>(5, 1)), true,
       "half frame, 5 of 100 body bytes, then the connection ended"},
      {"silence", {}, false, "silent for " + idle},
  };
  for (const bool local : {false, true}) {
    SCOPED_TRACE(local ? "Unix socket" : "TCP");
    TempDir dir;
    const auto file = dir / "served.kqc";
    CommitDatabase::create(file, "served");
    auto listener = local ? Socket::makePassiveLocal(dir / "s") : Socket::makePassiveInet("127.0.0.1", "0");
    auto log = LoggerReport::make(0);
    auto server = CommitDatabaseServer::make(file, listener, log, nullptr);
    // 300 ms keeps the test short, and it is far above the 20 ms between the honest client's
    // calls, so that client is not taken for idle.
    server->setIdleTime(std::chrono::milliseconds(300));
    server->start();
    const std::string port = local ? "" : portOf(listener->sockname());
    auto connectRemote = [&] {
      auto remote =
          local ? CommitDatabaseRemote::connect(dir / "s") : CommitDatabaseRemote::connect("127.0.0.1", port);
      EXPECT_TRUE(server->step(1));
      return remote;
    };
    auto honest = connectRemote();
    std::atomic<bool> calling{true};
    std::atomic<int> calls{0};
    std::atomic<bool> failed{false};
    std::thread caller([&] {
      while (calling) {
        try {
          honest->ping();
          ++calls;
        } catch (const std::exception &) {
          // Noted in a flag and checked in the test thread after the join; the caller stops, as a
          // failed client does not recover.
          failed = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // Keeps the sockets alive until the server has ended them. A peer destroyed early would close
    // its connection and be logged with another reason.
    std::vector<std::shared_ptr<Socket>> peers;
    for (const Case &c : cases) {
      auto peer = local ? Socket::makeActiveLocal(dir / "s") : Socket::makeActiveInet("127.0.0.1", port, 2);
      ASSERT_TRUE(server->step(1));
      if (!c.bytes.empty()) {
        peer->send(c.bytes.data(), c.bytes.size());
      }
      if (c.closes) {
        peer->close();
      }
      peers.push_back(peer);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].name == "silence") {
        // an idle peer is told why, in an error packet, before the end
        const std::string told = bytesUntilEnd(peers[i]);
        EXPECT_NE(told.find("the server closed this connection after it was idle for 300 ms"),
                  std::string::npos);
      } else if (!cases[i].closes) {
        // A peer dropped for what it sent gets no error packet: the first thing it receives is the
        // end. The peer that closed itself is left out, having nothing left to receive.
        EXPECT_TRUE(seesEnd(peers[i])) << cases[i].name;
      }
    }
    auto warnings = [&] {
      std::vector<std::string> found;
      for (const std::string &line : log->messages()) {
        if (line.rfind("WNG:", 0) == 0) {
          found.push_back(line);
        }
      }
      return found;
    };
    // Seeing the end does not mean that the warning is already logged, and nothing was awaited for
    // the peer that closed. The loop therefore polls for the full number, for at most about 5
    // seconds.
    for (int i = 0; i < 500 && warnings().size() < cases.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    calling = false;
    // The join comes before this thread uses the honest client again, so its connection is never
    // used from two threads at once.
    caller.join();
    EXPECT_FALSE(failed);
    EXPECT_GT(calls.load(), 3);
    EXPECT_GT(honest->ping(), 0.0); // still served after every drop
    auto later = connectRemote();
    EXPECT_GT(later->ping(), 0.0);
    later->close();
    honest->close();
    server->finish();

    const auto lines = log->messages();
    const auto found = warnings();
    EXPECT_EQ(found.size(), cases.size());
    for (const Case &c : cases) {
      EXPECT_EQ(std::count_if(found.begin(), found.end(),
                              [&](const std::string &line) {
                                const size_t at = line.find("]:Dropped: ");
                                // "]:Dropped: " is 11 characters long, so the comparison starts
                                // right at the reason. The reasons differ within the compared
                                // part, so each warning can match one case only.
                                return at != std::string::npos &&
                                       line.compare(at + 11, c.reason.size(), c.reason) == 0;
                              }),
                1)
          << c.name;
    }
    // Each drop line falls between its connection's two lines, one per
    // connection (a Unix peer is named by its descriptor, which a later
    // connection reuses).
    std::map<std::string, int> open;
    for (const std::string &line : lines) {
      const size_t at = line.find("]:");
      if (line.rfind("CRI:", 0) == 0 || at == std::string::npos) {
        continue;
      }
      const std::string peer = line.substr(4, at - 4);
      const std::string text = line.substr(at + 2);
      if (text == "Loop Started") {
        EXPECT_EQ(open.count(peer), 0u) << line;
        open[peer] = 0;
      } else if (text.rfind("Dropped: ", 0) == 0) {
        EXPECT_TRUE(open.count(peer) == 1 && open[peer] == 0) << line;
        open[peer] = 1;
      } else if (text == "Loop Ended") {
        EXPECT_EQ(open.erase(peer), 1u) << line;
      }
    }
    EXPECT_TRUE(open.empty());
    // TCP peers have an address each, so here a warning can be matched to the very socket it is
    // about, and not just to a reason.
    if (!local) {
      for (size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].closes) {
          const std::string line = "WNG:[" + peers[i]->sockname() + "]:Dropped: ";
          EXPECT_EQ(std::count_if(found.begin(), found.end(),
                                  [&](const std::string &l) { return l.rfind(line, 0) == 0; }),
                    1)
              << cases[i].name;
        }
      }
    }
  }
}

TEST(CommitServerPeers, TheIdleTimeIsBounded) {
  TempDir dir;
  const auto file = dir / "served.kqc";
  CommitDatabase::create(file, "served");
  auto server = CommitDatabaseServer::make(file, Socket::makePassiveInet("127.0.0.1", "0"), nullptr, nullptr);
  // The idle time of a server on which none was set.
  EXPECT_EQ(server->idleTime(), std::chrono::hours(1));
  // The values lie just outside the range, with a negative one besides, and the next loop takes
  // both ends. The upper bound of 31622400000 ms is 366 days.
  for (const auto refused : {std::chrono::milliseconds(0), std::chrono::milliseconds(-5),
                             CommitDatabaseRemoteRPCSideServer::MaxIdleTime + std::chrono::milliseconds(1)}) {
    expectError([&] { server->setIdleTime(refused); }, "GeneralErrors", 0,
                "the idle time of " + std::to_string(refused.count()) +
                    " ms is not between 1 and 31622400000 ms "
                    "[setIdleTime].");
  }
  for (const auto taken : {std::chrono::milliseconds(1), CommitDatabaseRemoteRPCSideServer::MaxIdleTime}) {
    server->setIdleTime(taken);
    EXPECT_EQ(server->idleTime(), taken);
  }
}

// Ends the calling thread as a host may (an interpreter at its exit, say):
// by pthread_exit, a forced unwinding, at the first exchange's debug line.
class ExitingLogger : public Logging {
public:
  // "Loop Started" is logged at another level, so the thread gets past it, serves its first call
  // and ends while logging that exchange. Only the first thread to come here ends; later clients
  // pass.
  void log(uint8_t level, const std::string &) override {
    if (level == 10 && !exited.exchange(true)) {
      pthread_exit(nullptr);
    }
  }
  std::atomic<bool> exited{false};
};

// A client thread ended inside the logger unwinds through the handler and the
// thread's own catch-alls (a catch-all that kept it would abort the process):
// its connection ends, finish joins it and the other clients are served. In a
// process of its own, where an abort would show.
TEST(CommitServerThreads, AThreadEndedInsideTheLoggerEndsItsClientAlone) {
  // In this style the child process runs the test binary afresh up to this statement, instead of
  // going on from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code, 0 only if every condition held. The second client
  // pings twice: a call is answered before it is logged, so only the second answer shows that its
  // thread outlived the logging. std::exit does not destroy the block's local objects, so the
  // server is finished by hand before it.
  EXPECT_EXIT(
      {
        TempDir dir;
        const auto file = dir / "served.kqc";
        CommitDatabase::create(file, "served");
        auto listener = Socket::makePassiveInet("127.0.0.1", "0");
        auto logger = std::make_shared<ExitingLogger>();
        auto server = CommitDatabaseServer::make(file, listener, logger, nullptr);
        server->start();
        const std::string port = portOf(listener->sockname());
        auto first = RPCConnection::make(Socket::makeActiveInet("127.0.0.1", port, 2),
                                         RPCProtocols::remoteCommitDatabasing());
        server->step(1);
        // answered, then its thread ends while logging the exchange
        RPCSideClientCall::returnPong(first->call("Tavik.Test", RPCPacketCallPing::make()));
        const bool ended = seesEnd(first->socket());
        auto second = CommitDatabaseRemote::connect("127.0.0.1", port);
        server->step(1);
        const bool served = second->ping() > 0.0 && second->ping() > 0.0;
        second->close();
        server->finish();
        std::exit(ended && served && logger->exited && server->clientCount() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CommitServerTest, AClientWhoseDatabaseIsGoneIsRefusedAlone) {
  // The server was made while the file existed and goes on accepting, which connectRaw checks. The
  // file is needed again for each connection, so this client is refused.
  std::filesystem::remove(file);
  auto socket = connectRaw();
  EXPECT_TRUE(seesEnd(socket));
  server->finish();
  const auto &lines = log->messages();
  // One line for the waiting and one for the error: the refused client never got as far as "Loop
  // Started".
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("CRI:*Client Error*\n[", 0), 0u) << lines[1];
}

// A call of any id whose fields are whatever write writes, for what the
// packet classes themselves would refuse to write.
class RawCall : public RPCPacket {
public:
  // The id decides how the server reads the fields, so a known call can be sent with contents of
  // the test's choosing.
  RawCall(const UUId &id, std::function<void(const std::shared_ptr<StreamWriting> &)> fields)
      : RPCPacket(id, "RawCall"), _fields(std::move(fields)) {}
  void write(const std::shared_ptr<StreamWriting> &stream) const override { _fields(stream); }

private:
  std::function<void(const std::shared_ptr<StreamWriting> &)> _fields;
};

struct BadRow {
  std::string name;
  std::shared_ptr<RPCPacket> packet;
  std::string domain;
  int64_t code;
  // Left empty where the wording is not checked.
  std::string message;
};

TEST_F(CommitServerTest, BadInputIsRefusedBeforeTheBackend) {
  auto codec = Codec::check("StreamBinary");
  const BlobLayout bytesLayout = BlobLayout::parse("uchar-1");
  const Blob bytes{1, 2, 3};
  const BlobId rightId(bytesLayout, bytes);
  // The id of other bytes than those it is sent with, so the server must compute the id itself to
  // notice.
  const BlobId wrongId(BlobLayout::parse("uchar-1"), Blob{9});
  // The casts make enum values outside the declared ones, as they could arrive over the wire; the
  // same is done below for a commit type and a transaction mode.
  const BlobLayout unknownType(static_cast<BlobLayout::DataType>(11), 1);
  const BlobLayout noComponents(BlobLayout::DataType::Float, 0);
  auto header = [](const CommitId &id, CommitType type) {
    return CommitHeader::make(id, CommitId(), 1.5, "bad", type, CommitId());
  };
  auto badType = CommitData::make(header(CommitId(), static_cast<CommitType>(9)), Blob{});
  // An id made up by hand, so it cannot match the content. The error must name it along with the
  // one computed from the data.
  auto sentId = CommitId(CommitId::Bytes{0xab});
  auto wrongCommit = CommitData::make(header(sentId, CommitType::Mutations), Blob{});
  const CommitId computed = Commit::commitId(wrongCommit, codec);
  const std::string blobMismatch = "the blob id " + wrongId.hexString() + " is not the id " +
                                   rightId.hexString() + " of the stored bytes [";
  // Each row is a call that must be answered with an error packet. The two read sizes are one
  // above the limit that the message names, 2147483613 against 2147483612, so they test the bound
  // itself.
  const std::vector<BadRow> rows = {
      {"null commit",
       std::make_shared<RawCall>(
           RPCPacketCallCreateCommitData::PacketId,
           [](const std::shared_ptr<StreamWriting> &stream) { stream->writeBool(false); }),
       "ContainerErrors", 0, "Unexpected null value [createCommitData]."},
      {"null definitions", RPCPacketCallExtendDefinitions::make(nullptr), "ContainerErrors", 0,
       "Unexpected null value [extendDefinitions]."},
      {"null blob data", RPCPacketCallCreateBlobs::make({nullptr}), "ContainerErrors", 0,
       "Unexpected null value [createBlobs]."},
      {"transaction mode 7", RPCPacketCallBeginTransaction::make(static_cast<DatabaseTransactionMode>(7)),
       "GeneralErrors", 0, "unknown transaction mode 7 [beginTransaction]."},
      {"layout type 11", RPCPacketCallBlobStreamCreate::make(unknownType, 4), "BlobLayoutErrors", 2,
       "the data type 11 is unknown."},
      {"layout count 0", RPCPacketCallCreateZeroBlob::make(rightId, noComponents, 4), "BlobLayoutErrors", 3,
       ""},
      {"blob layout type 11", RPCPacketCallCreateBlobWithId::make(rightId, unknownType, bytes),
       "BlobLayoutErrors", 2, ""},
      {"commit type 9", RPCPacketCallCreateCommitData::make(badType), "GeneralErrors", 0,
       "unknown commit type 9 [createCommitData]."},
      {"commit id", RPCPacketCallCreateCommitData::make(wrongCommit), "CommitErrors", 3,
       "Corrupted Commit data, expect " + sentId.hexString() + ", got " + computed.hexString() + "."},
      {"blob id", RPCPacketCallCreateBlobWithId::make(wrongId, bytesLayout, bytes), "SQLiteBlobErrors", 12,
       blobMismatch + "createBlob]."},
      {"blob ids", RPCPacketCallCreateBlobs::make({BlobData::make(wrongId, bytesLayout, bytes)}),
       "SQLiteBlobErrors", 12, blobMismatch + "createBlobs]."},
      {"blobRead size", RPCPacketCallBlobRead::make(7, 2147483613), "RPCMessageErrors", 0,
       "message size 2147483613 is greater than 2147483612 [blobRead]."},
      {"readBlob size", RPCPacketCallReadBlob::make(rightId, 2147483613, 0), "RPCMessageErrors", 0,
       "message size 2147483613 is greater than 2147483612 [readBlob]."},
      {"a return as a call", RPCPacketReturnVoid::make(), "RPCErrors", 1,
       "Unknown RPC packet ID {2849cd83-ba8d-4619-9bd5-0100ed1d52f7} [_call]."},
  };
  // One connection serves for all rows: a refusal must leave it in step, which the ping after each
  // row confirms.
  auto connection = connectCalls();
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    auto answer = std::dynamic_pointer_cast<RPCPacketThrowError>(connection->call("Tavik.Test", row.packet));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error().domain, row.domain);
    EXPECT_EQ(answer->error().code, row.code);
    if (!row.message.empty()) {
      EXPECT_EQ(answer->error().message, row.message);
    }
    // The unknown packet is refused while the call is being decoded, before the server side has a
    // call to handle, so its error bears another component.
    if (row.domain != "RPCErrors") {
      EXPECT_EQ(answer->error().component, "Tavik.CommitDatabaseRemoteRPCSideServer");
    }
    // the next call is served
    RPCSideClientCall::returnPong(connection->call("Tavik.Test", RPCPacketCallPing::make()));
  }
  connection->close();
  server->finish();
  // None of the refused calls may have stored anything, not even in part.
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_blob"), "0\n");
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_commit"), "0\n");
}

// A read asking for more bytes than the stored blob holds is refused before
// the server allocates a buffer of that size: 2,000,000,000 bytes asked of a
// 3-byte blob, of a blob the server lacks, and of a row by its id.
TEST_F(CommitServerTest, AnOversizedReadIsRefusedBeforeAnythingIsAllocated) {
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  const Blob bytes{1, 2, 3};
  const BlobId stored(layout, bytes);
  const BlobId missing(layout, Blob{4});
  auto remote = connect();
  ASSERT_TRUE(remote->createBlob(stored, layout, bytes));
  const uint64_t asked = 2000000000;
  const uint64_t before = virtualMemoryKiB();
  // One byte is enough room, because every read into it below has to be refused.
  uint8_t byte = 0;
  TestSupport::expectErrorIn([&] { remote->readBlob(stored, &byte, asked, 0); }, "SQLiteBlobErrors", 31,
                             "readBlob", CommitDatabaseRemoteRPCSideServer::Component);
  // The offset counts as well: one byte from offset 3 would end at 4, past the 3 bytes stored.
  expectError([&] { remote->readBlob(stored, &byte, 1, 3); }, "SQLiteBlobErrors", 31);
  expectError([&] { remote->readBlob(missing, &byte, asked, 0); }, "SQLiteBlobErrors", 31);
  expectError([&] { remote->blobRead(remote->blobInfo(stored)->rowId(), &byte, asked); }, "RPCMessageErrors",
              0, "message size 2000000000 is greater than 3 [blobRead].");
  // The right side is in KiB, so asked / 2048 allows growth by half the bytes asked for, some
  // 976562 KiB. A buffer of the full size would add about twice that.
  EXPECT_LT(virtualMemoryKiB(), before + asked / 2048);
  uint8_t read[3] = {};
  // A read inside the blob still works afterwards: two bytes from offset 1 are 2 and 3.
  remote->readBlob(stored, read, 2, 1);
  EXPECT_EQ(read[1], 3);
}

// A read by row id is bounded by that row's own size, not by the largest
// stored blob: over the socket, each row reads its bytes at its size, and a
// count above it is refused before the server allocates anything, with the
// error a count above every stored blob gets.
TEST_F(CommitServerTest, AReadByRowIdIsBoundedByThatRowsOwnSize) {
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  std::vector<Blob> blobs;
  for (uint64_t size : {0, 1, 3, 1000, 200000}) {
    Blob blob(size);
    for (size_t i = 0; i < blob.size(); ++i) {
      // The size goes into the values as well, so the blobs do not merely continue one another;
      // size 3 gives 3, 16 and 29.
      blob[i] = static_cast<uint8_t>(i * 13 + size);
    }
    blobs.push_back(std::move(blob));
  }
  auto remote = connect();
  for (const Blob &blob : blobs) {
    ASSERT_TRUE(remote->createBlob(BlobId(layout, blob), layout, blob));
  }
  const UUId streamId = remote->blobStreamCreate(layout, 50);
  const std::string server = CommitDatabaseRemoteRPCSideServer::Component;
  const auto tooMany = [](uint64_t asked, uint64_t limit) {
    return "message size " + std::to_string(asked) + " is greater than " + std::to_string(limit) +
           " [blobRead].";
  };
  const uint64_t before = virtualMemoryKiB();
  for (const Blob &blob : blobs) {
    SCOPED_TRACE(blob.size());
    const int64_t rowId = remote->blobInfo(BlobId(layout, blob))->rowId();
    // One byte more than the blob, filled with 0xee, to show that a read does not write past the
    // size asked for. It also gives the refused read of size + 1 its full room.
    Blob read(blob.size() + 1, 0xee);
    remote->blobRead(rowId, read.data(), blob.size());
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), read.begin()));
    EXPECT_EQ(read.back(), 0xee);
    for (uint64_t asked : {blob.size() + 1, uint64_t(2000000000)}) {
      expectError([&] { remote->blobRead(rowId, read.data(), asked); }, "RPCMessageErrors", 0,
                  tooMany(asked, blob.size()), server);
    }
    // Asking for less than the row holds is refused too, with a different error, so a read by row
    // id must name the exact size. The empty blob is skipped, since its size minus one would wrap
    // around.
    if (!blob.empty()) {
      expectError([&] { remote->blobRead(rowId, read.data(), blob.size() - 1); }, "SQLiteErrors", 40);
    }
  }
  EXPECT_LT(virtualMemoryKiB(), before + 2000000000 / 2048);
  // The row of an open stream holds no byte yet; a row id without a row is
  // the backend's own refusal.
  const int64_t streamRow = static_cast<int64_t>(blobs.size()) + 1;
  uint8_t byte = 0;
  // The limit is 0 and not the 50 bytes the stream was created for: what counts is what has been
  // written.
  expectError([&] { remote->blobRead(streamRow, &byte, 1); }, "RPCMessageErrors", 0, tooMany(1, 0), server);
  const Error missing = thrown([&] { remote->blobRead(1000, &byte, 1); });
  EXPECT_EQ(missing.domain, "SQLiteErrors");
  EXPECT_EQ(missing.component, "Tavik.SQLiteBlob");
  remote->blobStreamDelete(streamId);
}

namespace {

Blob servedBytes(const std::string &text) { return Blob(text.begin(), text.end()); }

} // namespace

// A read by row id serves frozen rows and the asking client's own open
// streams. Any other row (another client's open stream, a zero blob not yet
// frozen) is answered as a row that is not there, whatever size is asked, so
// that no answer tells its bytes or its length.
TEST_F(CommitServerTest, AReadByRowIdServesFrozenRowsAndTheClientsOwnStreams) {
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  auto a = connect();
  auto b = connect();
  const Blob open = servedBytes("public");
  a->createBlob(BlobId(layout, open), layout, open);
  const UUId theirs = a->blobStreamCreate(layout, 12);
  // Six of the twelve bytes, so the stream stays open and incomplete.
  a->blobStreamWrite(theirs, "secret", 6, 0);
  const UUId mine = b->blobStreamCreate(layout, 8);
  b->blobStreamWrite(mine, "mine", 4, 0);
  a->createZeroBlob(BlobId(layout, servedBytes("zero")), layout, 4);
  // Half of the four bytes are written, and nothing here freezes the blob.
  a->writeBlob(BlobId(layout, servedBytes("zero")), "ze", 2, 0);
  struct Row {
    std::string like; // the bytes that tell the row
    bool served;
  };
  const std::vector<Row> table = {{"public", true}, {"secret", false}, {"mine", true}, {"ze", false}};
  // Asks the file directly, past the server, for the row whose data contains the text; the cast
  // makes instr compare bytes with bytes. Each text of the table must occur in one row only, as
  // just the first number is read.
  const auto rowOf = [&](const std::string &like) {
    return std::stoll(SQLiteTest::sqlite3(file, "SELECT rowid FROM kq_blob WHERE instr(data, CAST('" + like +
                                                    "' AS BLOB))"));
  };
  const auto missingLike = [](int64_t rowId) {
    return "SQLite function open failed with error no such rowid: " + std::to_string(rowId) + ".";
  };
  uint8_t none = 0;
  // Taken first as the model: the error for a row id that has no row at all. The refusals below
  // must equal it in component, domain and code, and in the message but for the row id.
  const Error missing = thrown([&] { b->blobRead(999999, &none, 0); });
  EXPECT_EQ(missing.message, missingLike(999999));
  for (const Row &row : table) {
    SCOPED_TRACE(row.like);
    const int64_t rowId = rowOf(row.like);
    Blob got(row.like.size());
    // The right size and 1 MiB: a row that is not served must give the same answer to both, while
    // a served row refuses the larger one with an error about the size.
    for (uint64_t asked : {uint64_t(row.like.size()), uint64_t(1) << 20}) {
      if (row.served && asked == row.like.size()) {
        b->blobRead(rowId, got.data(), asked);
        EXPECT_EQ(std::string(got.begin(), got.end()), row.like);
        continue;
      }
      const Error refused = thrown([&] { b->blobRead(rowId, got.data(), asked); });
      if (row.served) {
        EXPECT_EQ(refused.domain, "RPCMessageErrors") << refused.message;
        continue;
      }
      EXPECT_EQ(refused.component, missing.component);
      EXPECT_EQ(refused.domain, missing.domain);
      EXPECT_EQ(refused.code, missing.code);
      EXPECT_EQ(refused.message, missingLike(rowId));
    }
  }
  // A's own stream is A's to read.
  Blob back(6);
  // The six bytes written are the size to ask for, though the stream was created for twelve.
  a->blobRead(rowOf("secret"), back.data(), back.size());
  EXPECT_EQ(back, servedBytes("secret"));
}

// When a client's connection ends, the streams it opened and did not close go
// with it; another client's stays.
TEST_F(CommitServerTest, ADepartedClientsOpenStreamsGo) {
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  auto staying = connect();
  const UUId kept = staying->blobStreamCreate(layout, 100);
  staying->blobStreamWrite(kept, "kept", 4, 0);
  auto leaving = connect();
  for (int i = 0; i < 3; ++i) {
    const UUId left = leaving->blobStreamCreate(layout, 1000000);
    leaving->blobStreamWrite(left, "left", 4, 0);
  }
  // Three streams of the leaving client and one of the staying client.
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_blob WHERE stream=1"), "4\n");
  leaving->close();
  // close() returns before the server has cleaned up, as that happens on the client's thread
  // there. The loop polls for up to 400 times 25 ms, about 10 seconds.
  for (int i = 0;
       i < 400 && SQLiteTest::sqlite3(file, "SELECT count(*) FROM kq_blob WHERE stream=1") != "1\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // One stream is left, and instr counts from 1, so the sum of 1 says that its data begins with
  // "kept".
  EXPECT_EQ(SQLiteTest::sqlite3(
                file, "SELECT count(*), sum(instr(data, CAST('kept' AS BLOB))) FROM kq_blob WHERE stream=1"),
            "1|1\n");
  // The surviving stream must still be usable: 96 bytes at offset 4 fill it to its 100, and it
  // closes under the id of the whole content.
  staying->blobStreamWrite(kept, Blob(96, 'k').data(), 96, 4);
  Blob whole = servedBytes("kept");
  whole.resize(100, 'k');
  staying->blobStreamClose(kept, BlobId(layout, whole));
  EXPECT_EQ(staying->blob(BlobId(layout, whole)), whole);
}

// Many clients at once, each making mixed calls and checking every answer:
// pings, reads of a shared blob, and one write in ten in its own
// transaction. `make stress` runs 32 clients of 500 calls (TAVIK_STRESS set),
// `make test` a short form.
TEST_F(CommitServerTest, StressManyClientsMixedCalls) {
  const bool stress = std::getenv("TAVIK_STRESS") != nullptr;
  const int clients = stress ? 32 : 6;
  const int calls = stress ? 500 : 60;
  const BlobLayout layout = BlobLayout::parse("uchar-1");
  const Blob shared(1000, 7);
  const BlobId sharedId(layout, shared);
  {
    // Stored straight into the file before any client runs; the block ends the local handle's life
    // before the clients start writing.
    auto local = CommitDatabase::open(file, false);
    local->commitDatabasing()->createBlob(sharedId, layout, shared);
  }
  std::atomic<bool> hosting{true};
  std::thread host([&] {
    while (hosting) {
      server->step(1);
    }
  });
  std::atomic<int> failures{0};
  std::atomic<int> writes{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // An exception leaving a thread's function would terminate the process, so it is recorded as
      // a failure here.
      try {
        auto remote = CommitDatabaseRemote::connect("127.0.0.1", port);
        for (int i = 0; i < calls; ++i) {
          if (i % 10 == 0) {
            // The client and the call number make the content unique, which is why createBlob must
            // report a new blob each time. The number takes two bytes, since up to 499 does not
            // fit in one: 300 gives 1 and 44.
            const Blob mine{static_cast<uint8_t>(c), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            remote->beginTransaction(DatabaseTransactionMode::Immediate);
            const bool created = remote->createBlob(BlobId(layout, mine), layout, mine);
            remote->commit();
            failures += created ? 0 : 1;
            ++writes;
          } else if (i % 2 == 0) {
            failures += remote->ping() >= 0.0 ? 0 : 1;
          } else {
            failures += remote->blob(sharedId) == shared ? 0 : 1;
          }
        }
        remote->close();
      } catch (const std::exception &error) {
        ADD_FAILURE() << error.what();
        ++failures;
      }
    });
  }
  for (auto &thread : threads) {
    thread.join();
  }
  // Only after the clients are joined, since each of them needs a step of the host to be accepted.
  hosting = false;
  host.join();
  server->finish();
  EXPECT_EQ(failures, 0);
  // The added one is the shared blob. In the short form 6 clients write 6 times each, at calls 0,
  // 10 and so on to 50, which gives 36 + 1 = 37.
  EXPECT_EQ(SQLiteTest::sqlite3(file, "SELECT count(DISTINCT identifier) FROM kq_blob"),
            std::to_string(writes + 1) + "\n");
}

} // namespace test_commit_server
