// Commits per second through one CommitDatabaseServer with 1, 8 and 64
// clients at once (threads, each with its own connection over loopback TCP),
// against the same served file: how the server scales with its clients. Each
// client commits one small mutation (one set) at a time on the first commit,
// so that the cost of a commit does not grow with the history.
#include "Tavik_Attachment.h"
#include "Tavik_Cancelation.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabaseServer.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_Socket.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueScalar.h"
#include "bench_served.h"
#include "bench_support.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Tavik;

const NameSpace kScalingSpace(UUId::parse("2e7c4b19-8a35-4d60-9f1e-6b0a3c5d7e92"), "BenchScaling");

// Commits of each client in one iteration.
constexpr int kScalingCommits = 8;

// A commit database file with one int32 attachment and a first commit,
// served on 127.0.0.1 by a host thread.
BenchSupport::ServedCommitDatabase &scalingServed() {
  static BenchSupport::ServedCommitDatabase instance(
      "tavik-scaling", [](const std::filesystem::path &folder) {
        auto defs = Definitions::make();
        auto item = defs->createConcept(kScalingSpace, "Item", "");
        defs->createAttachment(kScalingSpace, "count", item, TypeInt32::Instance(), "");
        auto db = CommitDatabase::create(folder / "served.kqc", "bench");
        db->extendDefinitions(defs);
        auto count = db->definitions()->attachments().front();
        auto m = CommitMutableState::make(db->initialState());
        m->set(count, count->createKey(), ValueInt32::make(0));
        db->commitMutations("first", m);
      });
  return instance;
}

// One connected client with the state it commits on.
struct ScalingClient {
  explicit ScalingClient(const std::string &port)
      : db(CommitDatabase::connect("127.0.0.1", port)), count(db->definitions()->attachments().front()),
        base(db->state(*db->firstCommitId())), key(count->createKey()) {}

  void commit(int32_t value) {
    auto m = CommitMutableState::make(base);
    m->set(count, key, ValueInt32::make(value));
    benchmark::DoNotOptimize(db->commitMutations("bench", m));
  }

  std::shared_ptr<CommitDatabase> db;
  std::shared_ptr<Attachment> count;
  std::shared_ptr<CommitState> base;
  std::shared_ptr<ValueKey> key;
};

void BM_CommitsWithClients(benchmark::State &state) {
  const int clients = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<ScalingClient>> connected;
  for (int c = 0; c < clients; ++c) {
    connected.push_back(std::make_unique<ScalingClient>(scalingServed().port));
  }
  int32_t value = 0;
  for (auto _ : state) {
    ++value;
    std::vector<std::thread> threads;
    for (auto &client : connected) {
      threads.emplace_back([&client, value] {
        for (int i = 0; i < kScalingCommits; ++i) {
          client->commit(value * kScalingCommits + i);
        }
      });
    }
    for (auto &thread : threads) {
      thread.join();
    }
  }
  state.counters["commits/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * clients * kScalingCommits, benchmark::Counter::kIsRate);
  for (auto &client : connected) {
    client->db->close();
  }
}

BENCHMARK(BM_CommitsWithClients)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::map<int, double> rates;
  for (int clients : {1, 8, 64}) {
    const std::string name =
        "BM_CommitsWithClients/" + std::to_string(clients) + "/min_time:1.000/repeats:3/real_time";
    if (auto milliseconds = reporter.best(name)) {
      rates[clients] = clients * kScalingCommits / (*milliseconds / 1000.0); // milliseconds
    }
  }
  for (const auto &[clients, rate] : rates) {
    std::printf("commits per second with %2d clients: %8.0f (%.2f x one client)\n", clients, rate,
                rate / rates.begin()->second);
  }
  benchmark::Shutdown();
  return 0;
}
