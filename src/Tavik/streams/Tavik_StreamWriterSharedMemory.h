#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_SharedMemory.h"
#include "Tavik_StreamRawWriting.h"

#include <cstdint>
#include <memory>

namespace Tavik {

// A byte sink over a shared-memory region, bounded by the region's
// mapping. It takes no lock: the processes sharing the region agree on who
// writes and who reads when.
class StreamWriterSharedMemory : public StreamRawWriting {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamWriterSharedMemory(Token, std::shared_ptr<SharedMemory> region);

  static std::shared_ptr<StreamWriterSharedMemory> make(std::shared_ptr<SharedMemory> region);

  // Raises StreamErrors::prematureEndOfStream ("write") when fewer than count
  // bytes are left in the mapping; nothing is copied then and the offset stays.
  void write(const uint8_t *bytes, uint64_t count) override;
  uint64_t offset() override;

  // Back to offset 0; the region's bytes are untouched.
  void rewind();

private:
  std::shared_ptr<SharedMemory> _region;
  uint64_t _offset = 0;
};

} // namespace Tavik
