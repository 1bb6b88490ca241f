#pragma once

// The reporter of the benchmarks that print ratios after their runs: Google
// Benchmark's console output, plus the best time per iteration of each
// benchmark, kept under its function name and under its full name (with
// arguments). Minimum aggregates of repeated runs count as runs. The raw
// send/recv frame round trip that the loopback benchmarks measure against.
// And the warm heap of the benchmarks that build and drop large values.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace BenchSupport {

// A warm heap: memory freed at the end of a run stays with the process for
// the next one, so that runs measure their work rather than this machine's
// page faults (the C library otherwise gives the top of its heap back after
// each large run, and the next run faults it in again).
inline void keepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
}

// Receives exactly size bytes; false when the peer closed or failed first.
inline bool receiveAll(int fd, uint8_t *data, size_t size) {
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

// Sends exactly size bytes, or throws.
inline void sendAll(int fd, const uint8_t *data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      throw std::runtime_error("send");
    }
    sent += static_cast<size_t>(n);
  }
}

// One raw frame as the framed connections send it: its 8 header bytes at
// frame, then its body of bodySize bytes, in two sends.
inline void sendFrame(int fd, const uint8_t *frame, size_t bodySize) {
  sendAll(fd, frame, 8);
  sendAll(fd, frame + 8, bodySize);
}

// Receives one raw frame of a known body size into frame (8 + bodySize bytes),
// header and body each whole; false when the peer closed first.
inline bool receiveFrame(int fd, uint8_t *frame, size_t bodySize) {
  return receiveAll(fd, frame, 8) && receiveAll(fd, frame + 8, bodySize);
}

// One raw round trip: sends out (8 + outSize bytes), receives in (8 + inSize
// bytes); false when the peer closed first.
inline bool rawRoundTrip(int fd, const uint8_t *out, size_t outSize, uint8_t *in, size_t inSize) {
  sendFrame(fd, out, outSize);
  return receiveFrame(fd, in, inSize);
}

// The raw peer: answers each frame of callSize body bytes with one of
// answerSize body bytes (the call's bytes where they fit), until the other end
// closes.
inline void rawAnswerFrames(int fd, size_t callSize, size_t answerSize) {
  std::vector<uint8_t> frame(8 + (callSize > answerSize ? callSize : answerSize));
  while (receiveFrame(fd, frame.data(), callSize)) {
    sendFrame(fd, frame.data(), answerSize);
  }
}

class BestTimes : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto &run : runs) {
      if (run.error_occurred)
        continue;
      const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.run_type != Run::RT_Iteration && !minimum)
        continue;
      const double time = run.GetAdjustedRealTime();
      const std::string &function = run.run_name.function_name;
      remember(function.substr(0, function.find('/')), time);
      if (!minimum)
        remember(run.benchmark_name(), time);
    }
  }

  // The best time of a benchmark, if it ran without error.
  std::optional<double> best(const std::string &name) const {
    auto found = _times.find(name);
    if (found == _times.end())
      return std::nullopt;
    return found->second;
  }

  // best(numerator) / best(denominator), when both ran and the denominator
  // took some time.
  std::optional<double> ratio(const std::string &numerator, const std::string &denominator) const {
    auto top = best(numerator);
    auto bottom = best(denominator);
    if (!top || !bottom || *bottom <= 0)
      return std::nullopt;
    return *top / *bottom;
  }

private:
  void remember(const std::string &name, double time) {
    auto found = _times.find(name);
    if (found == _times.end() || time < found->second)
      _times[name] = time;
  }

  std::map<std::string, double> _times;
};

} // namespace BenchSupport
