#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamRawReading.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// A byte source over a file opened for binary reading; closed at destruction.
// Reads pass through a buffer of its own.
//
// A read from a file that makes it wait (a FIFO or pipe whose writer sends
// nothing) goes on when a signal interrupts it, unless an interruption check
// says otherwise: the check runs at every such interruption and gives up the
// wait by throwing. A read given up consumes nothing: the bytes it had
// received stay in the buffer, and the next read starts where that one did.
class StreamReaderFile : public StreamRawReading {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamReaderFile(Token, int descriptor);
  ~StreamReaderFile() override;
  StreamReaderFile(const StreamReaderFile &) = delete;
  StreamReaderFile &operator=(const StreamReaderFile &) = delete;

  // Raises StreamErrors::isNotOpened when the file cannot be opened. The file
  // stays this process's own: a program it starts does not hold it open.
  static std::shared_ptr<StreamReaderFile> make(const std::string &path);

  // Raises StreamErrors::prematureEndOfStream ("read") when fewer than count
  // bytes arrive; those that did stay in bytes, and the stream stays failed:
  // later reads of one byte or more fail the same way.
  void read(uint8_t *bytes, uint64_t count) override;
  // The read position; all bits set once the stream has failed, and for a
  // file without a position (a pipe).
  uint64_t offset() override;
  // Bytes that a read takes now without waiting for the file's other end
  // (what the buffer holds, and what the system says is ready).
  uint64_t available();

  // Closes the file now. Raises nothing; the stream is failed afterwards.
  void close();

  // The check run when a signal interrupts a read that waits for the file;
  // it throws to give up the wait. Empty: every wait goes on.
  void setInterruptionCheck(std::function<void()> check) { _interruption = std::move(check); }

  // The most bytes one hand-over from the file brings into the buffer; reads
  // of this size or more go from the file straight into the caller's bytes.
  static constexpr uint64_t BufferBytes = 8192;

private:
  // The read beyond what the buffer holds.
  void readOn(uint8_t *bytes, uint64_t count);
  // Up to count bytes from the file into bytes: 0 at its end or on a failure.
  uint64_t receive(uint8_t *bytes, uint64_t count);
  void fail();

  int _descriptor;
  std::vector<uint8_t> _buffer;
  uint64_t _begin = 0;
  uint64_t _end = 0;
  bool _failed = false;
  std::function<void()> _interruption;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
