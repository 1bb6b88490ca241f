#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_StreamRawReading.h"

#include <cstdint>
#include <memory>

namespace Tavik {

// A byte source over a caller's Blob, held by reference and read afresh at
// every call (bytes appended later are readable): the caller keeps it alive.
class StreamReaderBlob : public StreamRawReading {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamReaderBlob(Token, const Blob &blob);

  static std::shared_ptr<StreamReaderBlob> make(const Blob &blob);

  // Raises StreamErrors::prematureEndOfStream ("read") when fewer than count
  // bytes remain; nothing is copied then and the offset stays.
  void read(uint8_t *bytes, uint64_t count) override;
  uint64_t offset() override;

private:
  const Blob *_blob;
  uint64_t _offset = 0;
};

} // namespace Tavik
