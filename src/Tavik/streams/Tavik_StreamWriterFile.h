#pragma once

#include "Tavik_StreamRawWriting.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace Tavik {

// A byte sink over a file opened for binary writing (truncated or created).
// Bytes pass through the stream's buffer, so a failure may surface only at a
// later write or at close(). Closed silently at destruction: callers that must
// know the bytes reached the file call close().
class StreamWriterFile : public StreamRawWriting {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamWriterFile(Token, std::ofstream stream);

  // Raises StreamErrors::isNotOpened when the file cannot be opened.
  static std::shared_ptr<StreamWriterFile> make(const std::string &path);

  // Raises StreamErrors::writeFailed ("write") when the stream has failed or
  // fails now (a full disk, a closed file).
  void write(const uint8_t *bytes, uint64_t count) override;
  // The write position; all bits set once the stream has failed.
  uint64_t offset() override;

  // Flushes and closes the file; raises StreamErrors::writeFailed ("close")
  // when the stream had failed or the flush fails. A second call does nothing.
  void close();
  // Whether close() ran: a closed sink has nothing left to hand over.
  bool closed() const { return _closed; }

private:
  std::ofstream _stream;
  bool _closed = false;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
