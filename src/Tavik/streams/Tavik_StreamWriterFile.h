#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamRawWriting.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

// A byte sink over a file opened for binary writing (truncated or created).
// Small writes pass through a buffer of its own, so a failure may surface only
// at a later write or at close(); a write of DirectBytes or more, or one that
// the buffer has no room for, reaches the file with everything before it when
// it returns. Closed silently at destruction: callers that must know the bytes
// reached the file call close().
//
// A write into a file that makes it wait (a full pipe or FIFO) goes on when a
// signal interrupts it, unless an interruption check says otherwise: the check
// runs at every such interruption and gives up the wait by throwing. What the
// file took before stays written and counted; a write given up keeps what the
// file did not take of the buffer (its own bytes too, when they fitted in it)
// for the next write or close().
class StreamWriterFile : public StreamRawWriting {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamWriterFile(Token, int descriptor);
  ~StreamWriterFile() override;
  StreamWriterFile(const StreamWriterFile &) = delete;
  StreamWriterFile &operator=(const StreamWriterFile &) = delete;

  // Raises StreamErrors::isNotOpened when the file cannot be opened. The file
  // stays this process's own: a program it starts does not hold it open.
  static std::shared_ptr<StreamWriterFile> make(const std::string &path);

  // Raises StreamErrors::writeFailed ("write") when the sink has failed or
  // fails now (a full disk, a closed file).
  void write(const uint8_t *bytes, uint64_t count) override;
  // The write position; all bits set once the sink has failed or is closed,
  // and for a file without a position (a pipe).
  uint64_t offset() override;

  // Flushes and closes the file; raises StreamErrors::writeFailed ("close")
  // when the sink had failed or the flush fails. A second call does nothing.
  // When the interruption check gives up the flush's wait, the file is closed
  // without the bytes it did not take, and the check's exception goes on.
  void close();
  // Whether close() ran: a closed sink has nothing left to hand over.
  bool closed() const { return _closed; }

  // The check run when a signal interrupts a write that waits for the file;
  // it throws to give up the wait. Empty: every wait goes on.
  void setInterruptionCheck(std::function<void()> check) { _interruption = std::move(check); }

  // The most bytes the sink holds before it hands them to the file.
  static constexpr uint64_t BufferBytes = 8192;
  // The smallest write handed to the file at once, with the bytes held before it.
  static constexpr uint64_t DirectBytes = 1024;

private:
  // Hands bytes[0, count) to the file; sent counts what it took, also when
  // the interruption check throws. Answers false on a failure of the file.
  bool handOver(const uint8_t *bytes, uint64_t count, uint64_t &sent, bool interruptible);
  // Hands the buffer to the file; what the file took leaves the buffer.
  bool flushBuffer(bool interruptible);
  // Closes the file without handing over the buffered bytes.
  void abandon();
  void closeDescriptor();

  int _descriptor;
  std::vector<uint8_t> _buffer;
  bool _failed = false;
  bool _closed = false;
  std::function<void()> _interruption;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
