// ServiceRemote::call of the test service's identity function on a 1 KiB
// string, the service in its own process over loopback TCP, against a raw
// send/recv ping-pong of frames of the same sizes with a peer process in the
// same run (header and body sent apart, each received whole, on both sides).
// Prints raw time / call time (1.0: the client, the checks, the packet and
// value codecs cost nothing over the raw calls; the goal is at least 0.5).
#include "../tests/cpp/service_test_support.h"
#include "Tavik_Definitions.h"
#include "Tavik_RPCPacketCallFunction.h"
#include "Tavik_RPCPacketEncoder.h"
#include "Tavik_RPCPacketReturnValue.h"
#include "Tavik_ServiceRemote.h"
#include "Tavik_ServiceRemoteRPCSideClient.h"
#include "Tavik_Socket.h"
#include "Tavik_StreamTokenBinaryCodec.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueString.h"
#include "bench_support.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <vector>

namespace {

using namespace Tavik;

const std::string ServiceBenchText(1024, 's');

std::filesystem::path serviceBenchTool() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
         "service_server_tool";
}

// The body sizes of one identity call and its answer, as the client and the
// service encode them.
std::pair<uint64_t, uint64_t> serviceBenchSizes() {
  auto codec = StreamTokenBinaryCodec::Instance();
  auto value = ValueString::make(ServiceBenchText);
  auto arguments = ServiceRemoteRPCSideClient::encodeArguments({value}, codec);
  auto call = RPCPacketCallFunction::make(UUId::parse(ServiceTest::MathPool), "identity", arguments);
  auto answer = RPCPacketReturnValue::make(ValueEncoder::encode(value, codec));
  return {RPCPacketEncoder::encode(codec->createEncoder(), codec, call).size(),
          RPCPacketEncoder::encode(codec->createEncoder(), codec, answer).size()};
}

bool serviceBenchReceive(int fd, uint8_t *data, size_t size) {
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

void serviceBenchSend(int fd, const uint8_t *data, size_t size) {
  if (::send(fd, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    throw std::runtime_error("send");
  }
}

void BM_RawFramePingPong(benchmark::State &state) {
  const auto [callSize, answerSize] = serviceBenchSizes();
  ServiceTest::ServerProcess peer(serviceBenchTool(), {"pingpong", "tcp", std::to_string(answerSize)});
  auto socket = Socket::makeActiveInet("127.0.0.1", peer.port(), 2);
  socket->setNoDelay(true);
  const int fd = socket->descriptor();
  std::vector<uint8_t> frame(8 + callSize, 's');
  for (int i = 0; i < 8; ++i) {
    frame[size_t(i)] = uint8_t(callSize >> (56 - 8 * i));
  }
  std::vector<uint8_t> back(8 + answerSize);
  for (auto _ : state) {
    serviceBenchSend(fd, frame.data(), 8);
    serviceBenchSend(fd, frame.data() + 8, callSize);
    if (!serviceBenchReceive(fd, back.data(), 8) || !serviceBenchReceive(fd, back.data() + 8, answerSize)) {
      state.SkipWithError("the peer closed");
      break;
    }
  }
}

void BM_ServiceRemoteCall(benchmark::State &state) {
  ServiceTest::ServerProcess service(serviceBenchTool(), {"serve", "tcp"});
  auto remote = ServiceRemote::connect("127.0.0.1", service.port(), Definitions::make());
  const UUId pool = UUId::parse(ServiceTest::MathPool);
  const ServiceRemote::Arguments arguments = {ValueString::make(ServiceBenchText)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(remote->call(pool, "identity", arguments));
  }
}

BENCHMARK(BM_RawFramePingPong)->Repetitions(5);
BENCHMARK(BM_ServiceRemoteCall)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (auto ratio = reporter.ratio("BM_RawFramePingPong/repeats:5", "BM_ServiceRemoteCall/repeats:5")) {
    std::printf("identity call on a 1 KiB string over loopback TCP: raw frame ping-pong time / "
                "ServiceRemote::call time = %.2f (goal: at least 0.5)\n",
                *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
