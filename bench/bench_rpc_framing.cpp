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
#include <stdexcept>
#include <sys/socket.h>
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

bool rawReceiveAll(int fd, uint8_t *data, size_t size) {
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

void rawSendAll(int fd, const uint8_t *data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      throw std::runtime_error("send");
    }
    sent += static_cast<size_t>(n);
  }
}

uint64_t rawLength(const uint8_t *header) {
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) {
    length = (length << 8) | header[i];
  }
  return length;
}

void rawFrame(int fd, const uint8_t *header, const uint8_t *body, size_t size) {
  rawSendAll(fd, header, 8);
  rawSendAll(fd, body, size);
}

void BM_Raw(benchmark::State &state) {
  const size_t size = static_cast<size_t>(state.range(0));
  FramingPair pair = framingPair();
  std::thread echo([&] {
    int fd = pair.server->descriptor();
    uint8_t header[8];
    std::vector<uint8_t> body;
    while (rawReceiveAll(fd, header, 8)) {
      body.resize(rawLength(header));
      if (!rawReceiveAll(fd, body.data(), body.size())) {
        break;
      }
      rawFrame(fd, header, body.data(), body.size());
    }
  });
  int fd = pair.client->descriptor();
  std::vector<uint8_t> body(size, 0x5a), answer(size);
  uint8_t header[8];
  for (int i = 0; i < 8; ++i) {
    header[i] = static_cast<uint8_t>(uint64_t(size) >> (56 - 8 * i));
  }
  uint8_t back[8];
  for (auto _ : state) {
    rawFrame(fd, header, body.data(), size);
    rawReceiveAll(fd, back, 8);
    rawReceiveAll(fd, answer.data(), rawLength(back));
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
