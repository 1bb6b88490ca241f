#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <string>

// The 64-byte block buffering, the final padding and the hexadecimal text
// shared by MD5, SHA1 and SHA256. A kernel folds count whole blocks into the
// chaining state. Internal to the digest classes.
namespace Tavik::DigestBlocks {

constexpr std::size_t BlockSize = 64;
using Kernel = void (*)(uint32_t *state, const uint8_t *blocks, std::size_t count);

// Lowercase hexadecimal text of raw digest bytes, high digit first.
inline std::string hexText(const uint8_t *raw, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(2 * size, '0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = digits[raw[i] >> 4];
    text[2 * i + 1] = digits[raw[i] & 0xF];
  }
  return text;
}

// Feeds n bytes: tops up the waiting partial block, compresses every whole
// block straight from the input, and keeps the rest waiting.
inline void absorb(uint8_t (&buffer)[BlockSize], std::size_t &bufferSize, uint64_t &numBytes, uint32_t *state,
                   Kernel compress, const uint8_t *p, std::size_t n) {
  if (bufferSize > 0) {
    const std::size_t take = n < BlockSize - bufferSize ? n : BlockSize - bufferSize;
    std::memcpy(buffer + bufferSize, p, take);
    bufferSize += take;
    p += take;
    n -= take;
    if (bufferSize < BlockSize) {
      return;
    }
    compress(state, buffer, 1);
    numBytes += BlockSize;
    bufferSize = 0;
  }
  if (n >= BlockSize) {
    const std::size_t blocks = n / BlockSize;
    compress(state, p, blocks);
    numBytes += blocks * BlockSize;
    p += blocks * BlockSize;
    n -= blocks * BlockSize;
  }
  if (n > 0) {
    std::memcpy(buffer, p, n);
    bufferSize = n;
  }
}

// Pads the waiting bytes with 0x80, zeros and the message length in bits (the
// last eight bytes, big- or little-endian) and compresses the one or two
// blocks that makes. The buffer itself is left as it was.
inline void finish(const uint8_t (&buffer)[BlockSize], std::size_t bufferSize, uint64_t numBytes,
                   bool bigEndianLength, uint32_t *state, Kernel compress) {
  uint8_t blocks[2 * BlockSize];
  std::memcpy(blocks, buffer, bufferSize);
  blocks[bufferSize] = 0x80;
  // 56 or more waiting bytes leave no room for the length: a second block is needed.
  const std::size_t total = bufferSize < BlockSize - 8 ? BlockSize : 2 * BlockSize;
  std::memset(blocks + bufferSize + 1, 0, total - 8 - bufferSize - 1);
  const uint64_t bits = (numBytes + bufferSize) * 8;
  if (bigEndianLength) {
    ByteOrder::storeBE(blocks + total - 8, bits);
  } else {
    ByteOrder::storeLE(blocks + total - 8, bits);
  }
  compress(state, blocks, total / BlockSize);
}

} // namespace Tavik::DigestBlocks
