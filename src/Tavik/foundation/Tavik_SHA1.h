#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-1 (FIPS 180-4).
//
// Always absorbing: the digest of what was added so far can be read at any
// time, any number of times, and later add() calls continue the message.
// Reading works on copies of the state, so it never disturbs the message.
// add() and the raw getHash() never allocate; whole blocks are compressed
// straight from the caller's memory. An object belongs to one thread at a time.
class SHA1 {
public:
  static constexpr std::size_t HashBytes = 20;
  static constexpr std::size_t BlockSize = 64;

  SHA1();

  void reset();
  void add(const void *data, std::size_t numBytes);

  // Lowercase hexadecimal text of the digest, two digits per byte.
  std::string getHash() const;
  // Writes HashBytes digest bytes; the buffer must have room for them.
  void getHash(uint8_t *buffer) const;

  // Reset, add the bytes, and answer getHash().
  std::string operator()(const void *data, std::size_t numBytes);
  std::string operator()(const std::string &text);

private:
  // Pads the buffered tail into a copy of the chaining state.
  void processBuffer(uint32_t state[5]) const;

  uint64_t _numBytes;      // bytes already compressed, a multiple of BlockSize
  std::size_t _bufferSize; // bytes waiting in _buffer
  uint8_t _buffer[BlockSize];
  uint32_t _hash[5];
};
