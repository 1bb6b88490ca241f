// RPCConnection::call of a 26-byte call (a packet without fields) answered by
// a connection in another thread over loopback TCP, against a raw send/recv
// ping-pong of the same 34-byte frames in the same run (header and body sent
// apart, each received whole). Prints raw time / call time (1.0: the
// connection, the encoder and the protocol cost nothing over the raw calls).
#include "Tavik_RPCConnection.h"
#include "Tavik_RPCPacketReturnPong.h"
#include "Tavik_RPCPacketReturnVoid.h"
#include "Tavik_RPCProtocol.h"
#include "Tavik_Socket.h"
#include "bench_support.h"

#include <cstdio>
#include <thread>

namespace {

using namespace Tavik;

struct CallPair {
  std::shared_ptr<Socket> client;
  std::shared_ptr<Socket> server;
};

CallPair callPair() {
  auto listener = Socket::makePassiveInet("127.0.0.1", "0");
  listener->listen(1);
  const std::string address = listener->sockname();
  auto client = Socket::makeActiveInet("127.0.0.1", address.substr(address.rfind(':') + 1), 2);
  client->setNoDelay(true);
  auto server = listener->accept();
  server->setNoDelay(true);
  return {client, server};
}

std::shared_ptr<RPCProtocol> callProtocol() {
  auto protocol = RPCProtocol::make("Bench");
  protocol->registerDecoder(RPCPacketReturnPong::PacketId, &RPCPacketReturnPong::read);
  protocol->registerDecoder(RPCPacketReturnVoid::PacketId, &RPCPacketReturnVoid::read);
  return protocol;
}

void BM_RawPingPong(benchmark::State &state) {
  CallPair pair = callPair();
  std::thread echo([&] { BenchSupport::rawAnswerFrames(pair.server->descriptor(), 26, 26); });
  int fd = pair.client->descriptor();
  uint8_t frame[34] = {0, 0, 0, 0, 0, 0, 0, 26};
  uint8_t back[34];
  for (auto _ : state) {
    BenchSupport::rawRoundTrip(fd, frame, 26, back, 26);
  }
  pair.client->shutdown(Socket::ReadWrite);
  echo.join();
}

void BM_Call(benchmark::State &state) {
  CallPair pair = callPair();
  std::thread answering([&] {
    auto connection = RPCConnection::make(pair.server, callProtocol());
    while (connection->step()) {
      uint64_t size = 0;
      connection->receiveCall("Bench.Server", size);
      connection->sendReturn(RPCPacketReturnVoid::make());
    }
  });
  auto connection = RPCConnection::make(pair.client, callProtocol());
  auto call = RPCPacketReturnPong::make();
  for (auto _ : state) {
    benchmark::DoNotOptimize(connection->call("Bench.Client", call));
  }
  pair.client->shutdown(Socket::ReadWrite);
  answering.join();
}

BENCHMARK(BM_RawPingPong)->Repetitions(5);
BENCHMARK(BM_Call)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (auto ratio = reporter.ratio("BM_RawPingPong/repeats:5", "BM_Call/repeats:5")) {
    std::printf(
        "26-byte call over loopback TCP: raw send/recv ping-pong time / RPCConnection::call time = %.2f\n",
        *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
