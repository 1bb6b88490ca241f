/*
 * Computes SHA-256 digests of data fed in pieces of any length. add tops up the partial block in
 * _buffer, compresses further whole blocks straight from the caller's memory and keeps the tail
 * for the next call. getHash pads and finishes on a copy of the state, so a digest can be taken
 * midway and adding can go on. The compression routine is picked by CPU features on first use.
 */
#include "Tavik_SHA256.h"

#include "Tavik_DigestKernels.h"

#include <cstring>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr uint32_t initialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using Kernel = void (*)(uint32_t *, const uint8_t *, std::size_t);

// Chosen once: the CPU does not change under a running process.
Kernel kernel() {
  static const Kernel chosen = DigestKernels::shaExtensions() ? DigestKernels::sha256Accelerated
                                                              : DigestKernels::sha256Portable;
  return chosen;
}

inline void storeBE32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

} // namespace

SHA256::SHA256() { reset(); }

void SHA256::reset() {
  _numBytes = 0;
  _bufferSize = 0;
  std::memcpy(_hash, initialState, sizeof(_hash));
}

// On return _bufferSize is below BlockSize, which processBuffer needs for its 0x80 byte. With 60
// bytes waiting and 100 added, 4 complete the block, 64 are compressed in place and 32 are left
// over.
void SHA256::add(const void *data, std::size_t numBytes) {
  if (numBytes == 0) {
    return;
  }
  const auto *p = static_cast<const uint8_t *>(data);
  const Kernel compress = kernel();
  if (_bufferSize > 0) {
    const std::size_t take =
        numBytes < BlockSize - _bufferSize ? numBytes : BlockSize - _bufferSize;
    std::memcpy(_buffer + _bufferSize, p, take);
    _bufferSize += take;
    p += take;
    numBytes -= take;
    if (_bufferSize < BlockSize) {
      return;
    }
    compress(_hash, _buffer, 1);
    _numBytes += BlockSize;
    _bufferSize = 0;
  }
  if (numBytes >= BlockSize) {
    const std::size_t blocks = numBytes / BlockSize;
    compress(_hash, p, blocks);
    _numBytes += blocks * BlockSize;
    p += blocks * BlockSize;
    numBytes -= blocks * BlockSize;
  }
  if (numBytes > 0) {
    std::memcpy(_buffer, p, numBytes);
    _bufferSize = numBytes;
  }
}

void SHA256::processBuffer(uint32_t state[8]) const {
  std::memcpy(state, _hash, sizeof(_hash));
  uint8_t blocks[2 * BlockSize];
  std::memcpy(blocks, _buffer, _bufferSize);
  blocks[_bufferSize] = 0x80;
  // The length takes the last eight bytes; 56 or more waiting bytes leave no
  // room for it, and a second block is needed.
  const std::size_t total = _bufferSize < BlockSize - 8 ? BlockSize : 2 * BlockSize;
  // With 55 bytes waiting this clears nothing (64 - 8 - 55 - 1); with 56 the total is 128 and it
  // clears 63.
  std::memset(blocks + _bufferSize + 1, 0, total - 8 - _bufferSize - 1);
  // _numBytes counts compressed bytes alone, so the waiting ones are added before the length is
  // turned into bits.
  const uint64_t bits = (_numBytes + _bufferSize) * 8;
  for (int i = 0; i < 8; ++i) {
    blocks[total - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  kernel()(state, blocks, total / BlockSize);
}

void SHA256::getHash(uint8_t *buffer) const {
  uint32_t state[8];
  processBuffer(state);
  for (int i = 0; i < 8; ++i) {
    storeBE32(buffer + 4 * i, state[i]);
  }
}

std::string SHA256::getHash() const {
  uint8_t raw[HashBytes];
  getHash(raw);
  std::string text(2 * HashBytes, '0');
  for (std::size_t i = 0; i < HashBytes; ++i) {
    text[2 * i] = hexDigits[raw[i] >> 4];
    text[2 * i + 1] = hexDigits[raw[i] & 0xF];
  }
  return text;
}

std::string SHA256::operator()(const void *data, std::size_t numBytes) {
  // Drops whatever was added before.
  reset();
  add(data, numBytes);
  return getHash();
}

std::string SHA256::operator()(const std::string &text) {
  return (*this)(text.data(), text.size());
}
