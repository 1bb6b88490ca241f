// A commit database served by a CommitDatabaseServer (its host stepping in a
// thread, clients over loopback TCP), measured in the same run against:
// - ping() through the server against a raw send/recv ping-pong of the same
//   34-byte frames (header and body apart, as the framing sends them); ratio
//   raw / ping, goal at least 0.7;
// - a commit of 1,000 mutations through a remote CommitDatabase against the
//   same commit into a local file; ratio local / remote, goal at least 0.3.
#include "Tavik_Attachment.h"
#include "Tavik_Cancelation.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_Socket.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueString.h"
#include "bench_served.h"
#include "bench_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Tavik;

const NameSpace kServerSpace(UUId::parse("6d3f9b2a-4e5c-4f7b-8a9d-0c1b2e3f4a51"), "BenchServer");

// A temporary folder with a commit database file whose definitions hold one
// attachment, served on 127.0.0.1 by a host thread, and a local copy.
BenchSupport::ServedCommitDatabase &served() {
  static BenchSupport::ServedCommitDatabase instance("tavik-bench", [](const std::filesystem::path &folder) {
    auto defs = Definitions::make();
    auto item = defs->createConcept(kServerSpace, "Item", "");
    defs->createAttachment(kServerSpace, "name", item, TypeString::Instance(), "");
    for (const char *name : {"served.kqc", "local.kqc"}) {
      CommitDatabase::create(folder / name, "bench")->extendDefinitions(defs);
    }
  });
  return instance;
}

bool serverBenchReceiveAll(int fd, uint8_t *data, size_t size) {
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

void serverBenchSendAll(int fd, const uint8_t *data, size_t size) {
  if (::send(fd, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    throw std::runtime_error("send");
  }
}

// The reference: a thread echoing 34-byte frames, header and body sent and
// received apart as the framing does.
void BM_RawPingPong(benchmark::State &state) {
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  listener->listen(1);
  const std::string address = listener->sockname();
  auto client = Socket::makeActiveInet("127.0.0.1", address.substr(address.rfind(':') + 1), 2);
  client->setNoDelay(true);
  auto answering = listener->accept();
  answering->setNoDelay(true);
  std::thread echo([&] {
    int fd = answering->descriptor();
    uint8_t frame[34];
    while (serverBenchReceiveAll(fd, frame, 8) && serverBenchReceiveAll(fd, frame + 8, 26)) {
      serverBenchSendAll(fd, frame, 8);
      serverBenchSendAll(fd, frame + 8, 26);
    }
  });
  int fd = client->descriptor();
  uint8_t frame[34] = {0, 0, 0, 0, 0, 0, 0, 26};
  uint8_t back[34];
  for (auto _ : state) {
    serverBenchSendAll(fd, frame, 8);
    serverBenchSendAll(fd, frame + 8, 26);
    serverBenchReceiveAll(fd, back, 8);
    serverBenchReceiveAll(fd, back + 8, 26);
  }
  client->shutdown(Socket::ReadWrite);
  echo.join();
}

void BM_ServerPing(benchmark::State &state) {
  auto remote = CommitDatabaseRemote::connect("127.0.0.1", served().port);
  for (auto _ : state) {
    benchmark::DoNotOptimize(remote->ping());
  }
  remote->close();
}

// One commit of 1,000 set mutations, each on a key of its own.
void commitThousand(benchmark::State &state, const std::shared_ptr<CommitDatabase> &db) {
  const auto name = db->definitions()->attachments().front();
  std::vector<std::shared_ptr<Value const>> values;
  for (int i = 0; i < 1000; ++i) {
    values.push_back(ValueString::make("name " + std::to_string(i)));
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::shared_ptr<ValueKey>> keys;
    for (int i = 0; i < 1000; ++i) {
      keys.push_back(name->createKey());
    }
    state.ResumeTiming();
    auto m = CommitMutableState::make(db->initialState());
    for (int i = 0; i < 1000; ++i) {
      m->set(name, keys[i], values[i]);
    }
    benchmark::DoNotOptimize(db->commitMutations("bench", m));
  }
}

void BM_CommitLocal(benchmark::State &state) {
  commitThousand(state, CommitDatabase::open(served().folder / "local.kqc", false));
}

void BM_CommitRemote(benchmark::State &state) {
  auto db = CommitDatabase::make(CommitDatabaseRemote::connect("127.0.0.1", served().port));
  commitThousand(state, db);
  db->commitDatabasing()->close();
}

BENCHMARK(BM_RawPingPong)->Repetitions(5);
BENCHMARK(BM_ServerPing)->Repetitions(5);
BENCHMARK(BM_CommitLocal)->Repetitions(5);
BENCHMARK(BM_CommitRemote)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (auto ratio = reporter.ratio("BM_RawPingPong/repeats:5", "BM_ServerPing/repeats:5")) {
    std::printf("ping through the server: raw 34-byte ping-pong time / ping() time = %.2f (goal >= 0.7)\n",
                *ratio);
  }
  if (auto ratio = reporter.ratio("BM_CommitLocal/repeats:5", "BM_CommitRemote/repeats:5")) {
    std::printf("commit of 1,000 mutations: local file time / remote time = %.2f (goal >= 0.3)\n", *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
