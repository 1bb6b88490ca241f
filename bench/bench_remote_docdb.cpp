// get of a 1 KiB string document through DatabaseRemote, answered by the test
// server of document databases in a forked process over loopback TCP, against
// a raw send/recv ping-pong of frames of the same sizes (the call's and the
// answer's, header and body sent apart) with a forked echoing peer, in the
// same run. Prints raw time / get time (1.0: the client, the server and the
// database cost nothing over the bytes' round trip; the goal is 0.5 or more).
#include "../tests/cpp/docdb_test_server.h"
#include "Tavik_Attachment.h"
#include "Tavik_DatabaseRemote.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_RPCPacketCallGetInAttachment.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCPacketReturnOptionalBlob.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueString.h"
#include "bench_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Tavik;

// One concept and one attachment on purpose: the setup picks both by position, at(0), so a further
// declaration here could change which ones it takes.
const std::string RemoteDocDBSource = R"(namespace Bench {00000000-0000-0000-0000-0000000000b7} {
  concept Item;
  attachment<Item, string> text;
};
)";

// The database file, its document and the frame sizes of one get.
struct RemoteDocDBSetup {
  std::filesystem::path dir;
  std::shared_ptr<Attachment> attachment;
  std::shared_ptr<ValueKey> key;
  // Both sizes count the packet body alone; the raw ping-pong adds 8 bytes for the frame header,
  // so its buffers are 8 + size.
  uint64_t callSize = 0;
  uint64_t answerSize = 0;
};

// Built on the first call and kept for the whole process. Both benchmarks call it before they
// fork, so the children inherit the finished setup and all runs share one folder. If the lambda
// throws, the static stays unset and the next call starts again.
RemoteDocDBSetup &remoteDocDBSetup() {
  static RemoteDocDBSetup setup = [] {
    RemoteDocDBSetup made;
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string, which afterwards holds
    // the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavik-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp");
    }
    made.dir = pattern;
    auto builder = KQMBuilder::make();
    builder->append("bench.kqm", RemoteDocDBSource);
    std::shared_ptr<KQMDefinitions> model;
    std::shared_ptr<Definitions> definitions;
    if (!KQMHelper::parse(builder, KQMParseReport::make(), model, definitions)) {
      throw std::runtime_error("the bench source does not parse");
    }
    // The handle stays a local rather than a field of the setup: an open SQLite connection must
    // not be carried into a forked child.
    auto db = DatabaseSQLite::create(made.dir / "main.db", "bench");
    db->extendDefinitions(definitions);
    made.attachment = db->definitions()->attachments().at(0);
    auto item = TypeConcept::cast(db->definitions()->queryTypes("Item").at(0));
    made.key = ValueKey::make(made.attachment->typeKey, item, UUId::create());
    auto document = ValueString::make(std::string(1024, 'd'));
    db->beginTransaction(DatabaseTransactionMode::Deferred);
    db->set(made.attachment, made.key, document);
    db->commit();
    auto codec = StreamTokenBinaryCodec::Instance();
    const Key wire(made.key->instanceId, item->runtimeId);
    // The packets are encoded only to be measured; nothing is sent here.
    made.callSize =
        RPCPacketEncoder::encode(codec->createEncoder(), codec,
                                 RPCPacketCallGetInAttachment::make(made.attachment->runtimeId, wire))
            .size();
    // Two codecs meet in the answer: the document is encoded with the database's own codec, and
    // the packet around that blob with the binary stream codec.
    made.answerSize =
        RPCPacketEncoder::encode(
            codec->createEncoder(), codec,
            RPCPacketReturnOptionalBlob::make(ValueEncoder::encode(document, Codec::check(db->codecName()))))
            .size();
    return made;
  }();
  return setup;
}

// A listener on 127.0.0.1 whose accepting end runs body in a forked child.
struct RemoteDocDBPeer {
  std::string port;
  pid_t child = -1;

  // Port 0 lets the kernel pick a free port, read back as the text after the last colon. Listening
  // starts before the fork, so a client may connect before the child reaches accept: the
  // connection waits in the backlog.
  explicit RemoteDocDBPeer(const std::function<void(const std::shared_ptr<Socket> &)> &body) {
    auto listener = Socket::makePassiveInet("127.0.0.1", "0");
    listener->listen(16);
    const std::string name = listener->sockname();
    port = name.substr(name.rfind(':') + 1);
    child = ::fork();
    // The child must not return into the benchmark code. _exit also skips the static destructors
    // and the flush of stdio buffers copied from the parent.
    if (child == 0) {
      try {
        body(listener);
      } catch (...) {
      }
      ::_exit(0);
    }
    // Closes the parent's copy only; the child's descriptor keeps the port listening.
    listener->close();
  }
  // The body may still be waiting or serving, so it is ended by signal, then reaped so that no
  // zombie is left.
  ~RemoteDocDBPeer() {
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
};

// TCP may deliver a part in several pieces, so this reads until size bytes are in. False means
// that the peer closed or recv failed, possibly with data partly filled.
bool remoteDocDBReceive(int fd, uint8_t *data, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::recv(fd, data + got, size - got, 0);
    if (n <= 0) {
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE; a short
// send counts as a failure too.
void remoteDocDBSend(int fd, const uint8_t *data, size_t size) {
  if (::send(fd, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    throw std::runtime_error("send");
  }
}

void BM_RawPingPong(benchmark::State &state) {
  const uint64_t callSize = remoteDocDBSetup().callSize;
  const uint64_t answerSize = remoteDocDBSetup().answerSize;
  RemoteDocDBPeer peer([&](const std::shared_ptr<Socket> &listener) {
    auto socket = listener->accept();
    // Without this, Nagle's algorithm could hold back the body, sent apart from the header, until
    // the header is acknowledged, and the delay would be measured as transfer time.
    socket->setNoDelay(true);
    const int fd = socket->descriptor();
    // The header bytes stay zero: both ends know the sizes beforehand, the child through the
    // variables copied by fork.
    std::vector<uint8_t> in(8 + callSize), out(8 + answerSize);
    while (remoteDocDBReceive(fd, in.data(), 8) && remoteDocDBReceive(fd, in.data() + 8, callSize)) {
      remoteDocDBSend(fd, out.data(), 8);
      remoteDocDBSend(fd, out.data() + 8, answerSize);
    }
  });
  auto socket = Socket::makeActiveInet("127.0.0.1", peer.port, 2);
  socket->setNoDelay(true);
  const int fd = socket->descriptor();
  std::vector<uint8_t> out(8 + callSize), in(8 + answerSize);
  for (auto _ : state) {
    remoteDocDBSend(fd, out.data(), 8);
    remoteDocDBSend(fd, out.data() + 8, callSize);
    remoteDocDBReceive(fd, in.data(), 8);
    remoteDocDBReceive(fd, in.data() + 8, answerSize);
  }
  state.counters["callBytes"] = static_cast<double>(callSize);
  state.counters["answerBytes"] = static_cast<double>(answerSize);
}

// state.range(0): whether the server keeps its file locked between calls.
void BM_RemoteGet(benchmark::State &state) {
  RemoteDocDBSetup &setup = remoteDocDBSetup();
  DocDBTestServer::Offer offer{{"main"}, setup.dir, state.range(0) != 0};
  RemoteDocDBPeer server(
      [&](const std::shared_ptr<Socket> &listener) { DocDBTestServer::serve(listener, offer); });
  // Declared after server and so destroyed first: the client goes before the child is signalled.
  auto db = DatabaseRemote::connect("main", "127.0.0.1", server.port);
  for (auto _ : state) {
    benchmark::DoNotOptimize(db->get(setup.attachment, setup.key));
  }
}

// The repetition count becomes part of the reported name, "/repeats:5", which main looks up;
// change both together.
BENCHMARK(BM_RawPingPong)->Repetitions(5);
BENCHMARK(BM_RemoteGet)->Arg(1)->Arg(0)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // With a raw time of 20 us and a get time of 40 us this prints 0.50, just meeting the goal.
  if (auto ratio = reporter.ratio("BM_RawPingPong/repeats:5", "BM_RemoteGet/1/repeats:5")) {
    std::printf(
        "get of a 1 KiB string document through DatabaseRemote: raw ping-pong of the same frame sizes "
        "time / get time = %.2f (goal: 0.5 or more)\n",
        *ratio);
  }
  if (auto ratio = reporter.ratio("BM_RawPingPong/repeats:5", "BM_RemoteGet/0/repeats:5")) {
    std::printf("the same with a server that takes its file's lock for every statement = %.2f\n", *ratio);
  }
  // By now each benchmark has ended its own peer, so no child still uses the folder. The
  // error_code overload keeps a failed removal from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(remoteDocDBSetup().dir, ignored);
  benchmark::Shutdown();
  return 0;
}
