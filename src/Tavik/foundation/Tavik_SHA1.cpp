/*
 * Computes SHA-1 incrementally: add() feeds bytes through the block buffer into five chaining
 * words, and the digest is read by padding a copy of those words. The compression kernel is picked
 * by CPU support at first use and shared by all objects.
 */
#include "Tavik_SHA1.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_DigestKernels.h"

#include <cstring>

#include "Tavik_DigestBlocks.h"

namespace {

constexpr uint32_t sha1InitialState[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

using Tavik::DigestBlocks::Kernel;

// Chosen once: the CPU does not change under a running process.
Kernel sha1Kernel() {
  static const Kernel chosen = Tavik::DigestKernels::shaExtensions() ? Tavik::DigestKernels::sha1Accelerated
                                                                     : Tavik::DigestKernels::sha1Portable;
  return chosen;
}

} // namespace

SHA1::SHA1() { reset(); }

void SHA1::reset() {
  _numBytes = 0;
  _bufferSize = 0;
  std::memcpy(_hash, sha1InitialState, sizeof(_hash));
}

void SHA1::add(const void *data, std::size_t numBytes) {
  // Returning here keeps the pointer unused, so a null one is fine with a zero length.
  if (numBytes == 0) {
    return;
  }
  Tavik::DigestBlocks::absorb(_buffer, _bufferSize, _numBytes, _hash, sha1Kernel(),
                              static_cast<const uint8_t *>(data), numBytes);
}

void SHA1::processBuffer(uint32_t state[5]) const {
  // The size comes from _hash because the array parameter is really a pointer, whose sizeof would
  // not cover the five words.
  std::memcpy(state, _hash, sizeof(_hash));
  Tavik::DigestBlocks::finish(_buffer, _bufferSize, _numBytes, true, state, sha1Kernel());
}

void SHA1::getHash(uint8_t *buffer) const {
  uint32_t state[5];
  processBuffer(state);
  for (int i = 0; i < 5; ++i) {
    // Most significant byte first: word 1 fills bytes 4 to 7, and 0x67452301 would be written as
    // 67 45 23 01.
    Tavik::ByteOrder::storeBE(buffer + 4 * i, state[i]);
  }
}

std::string SHA1::getHash() const {
  uint8_t raw[HashBytes];
  getHash(raw);
  return Tavik::DigestBlocks::hexText(raw, HashBytes);
}

std::string SHA1::operator()(const void *data, std::size_t numBytes) {
  reset();
  add(data, numBytes);
  return getHash();
}

std::string SHA1::operator()(const std::string &text) { return (*this)(text.data(), text.size()); }
