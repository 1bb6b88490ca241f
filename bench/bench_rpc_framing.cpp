// Round trips of whole frames over loopback TCP: RPCMessageWriter and
// RPCMessageReader at both ends, against a raw send/recv ping-pong of the
// same frames (8 length bytes, then the body; two sends, receives until each
// part is whole) in the same run. An echo thread answers each frame. Prints
// raw time / framed time per body size (1.0: no cost over the raw calls).
#include "Tavik_RPCMessageReader.h"
#include "Tavik_RPCMessageWriter.h"
#include "Tavik_Socket.h"
#include "bench_support.h"

#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Tavik::Blob;
using Tavik::RPCMessageReader;
using Tavik::RPCMessageWriter;
using Tavik::Socket;

struct FramingPair {
  std::shared_ptr<Socket> client;
  std::shared_ptr<Socket> server;
};

FramingPair framingPair() {
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  listener->listen(1);
  const std::string address = listener->sockname();
  auto client = Socket::makeActiveInet("127.0.0.1", address.substr(address.rfind(':') + 1), 2);
  client->setNoDelay(true);
  auto server = listener->accept();
  server->setNoDelay(true);
  return {client, server};
}

void BM_Raw(benchmark::State &state) {
  const size_t size = static_cast<size_t>(state.range(0));
  FramingPair pair = framingPair();
  std::thread echo([&] { BenchSupport::rawAnswerFrames(pair.server->descriptor(), size, size); });
  int fd = pair.client->descriptor();
  std::vector<uint8_t> frame(8 + size, 0x5a), answer(8 + size);
  for (int i = 0; i < 8; ++i) {
    frame[size_t(i)] = static_cast<uint8_t>(uint64_t(size) >> (56 - 8 * i));
  }
  for (auto _ : state) {
    BenchSupport::rawRoundTrip(fd, frame.data(), size, answer.data(), size);
  }
  pair.client->shutdown(Socket::ReadWrite);
  echo.join();
  state.SetBytesProcessed(state.iterations() * int64_t(size) * 2);
}

void BM_Framed(benchmark::State &state) {
  const size_t size = static_cast<size_t>(state.range(0));
  FramingPair pair = framingPair();
  std::thread echo([&] {
    auto reader = RPCMessageReader::make(pair.server);
    auto writer = RPCMessageWriter::make(pair.server);
    for (;;) {
      while (reader->step()) {
      }
      if (reader->state() != RPCMessageReader::State::Complete) {
        break;
      }
      writer->send(reader->blob());
    }
  });
  auto reader = RPCMessageReader::make(pair.client);
  auto writer = RPCMessageWriter::make(pair.client);
  const Blob body(size, 0x5a);
  for (auto _ : state) {
    writer->send(body);
    while (reader->step()) {
    }
    benchmark::DoNotOptimize(reader->blob());
  }
  pair.client->shutdown(Socket::ReadWrite);
  echo.join();
  state.SetBytesProcessed(state.iterations() * int64_t(size) * 2);
}

BENCHMARK(BM_Raw)->Arg(26)->Arg(1 << 20)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_Framed)->Arg(26)->Arg(1 << 20)->Repetitions(5)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *size : {"26", "1048576"}) {
    if (auto ratio = reporter.ratio(std::string("BM_Raw/") + size + "/repeats:5",
                                    std::string("BM_Framed/") + size + "/repeats:5")) {
      std::printf("round trip of a %s-byte body: raw send/recv time / RPCMessageWriter+Reader time = %.2f\n",
                  size, *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
