#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_StreamRawWriting.h"

#include <cstdint>
#include <memory>

namespace Tavik {

// A byte sink that appends to a Blob of its own. Raises nothing of its own.
class StreamWriterBlob : public StreamRawWriting {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamWriterBlob(Token) {}

  static std::shared_ptr<StreamWriterBlob> make();

  void write(const uint8_t *bytes, uint64_t count) override;
  // The blob's length.
  uint64_t offset() override;

  // The bytes written so far.
  const Blob &blob() const { return _blob; }

private:
  Blob _blob;
};

} // namespace Tavik
