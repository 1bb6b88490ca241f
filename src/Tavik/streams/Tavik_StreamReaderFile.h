#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamRawReading.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace Tavik {

// A byte source over a file opened for binary reading; closed at destruction.
class StreamReaderFile : public StreamRawReading {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamReaderFile(Token, std::ifstream stream);

  // Raises StreamErrors::isNotOpened when the file cannot be opened.
  static std::shared_ptr<StreamReaderFile> make(const std::string &path);

  // Raises StreamErrors::prematureEndOfStream ("read") when fewer than count
  // bytes arrive; those that did stay in bytes, and the stream stays failed:
  // later reads of one byte or more fail the same way.
  void read(uint8_t *bytes, uint64_t count) override;
  // The read position; all bits set once the stream has failed.
  uint64_t offset() override;
  // Bytes that a read takes now without waiting for the file's other end
  // (what the stream holds, and what the system says is ready).
  uint64_t available();

  // Closes the file now. Raises nothing; the stream is failed afterwards.
  void close();

private:
  std::ifstream _stream;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
