/*
 * Computes SHA-256 incrementally over eight 32-bit chaining words, with add() advancing the stored
 * state and each digest read finishing a local copy. Both paths use the same kernel, chosen once
 * from what the CPU supports.
 */
#include "Tavik_SHA256.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_DigestKernels.h"

#include <cstring>

#include "Tavik_DigestBlocks.h"

namespace {

constexpr uint32_t sha256InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using Tavik::DigestBlocks::Kernel;

// Chosen once: the CPU does not change under a running process.
Kernel sha256Kernel() {
  static const Kernel chosen = Tavik::DigestKernels::shaExtensions() ? Tavik::DigestKernels::sha256Accelerated
                                                                     : Tavik::DigestKernels::sha256Portable;
  return chosen;
}

} // namespace

SHA256::SHA256() { reset(); }

void SHA256::reset() {
  // The counters must be cleared along with the chaining words, or bytes and length of the
  // previous message would enter the next digest.
  _numBytes = 0;
  _bufferSize = 0;
  std::memcpy(_hash, sha256InitialState, sizeof(_hash));
}

void SHA256::add(const void *data, std::size_t numBytes) {
  if (numBytes == 0) {
    return;
  }
  Tavik::DigestBlocks::absorb(_buffer, _bufferSize, _numBytes, _hash, sha256Kernel(),
                              static_cast<const uint8_t *>(data), numBytes);
}

void SHA256::processBuffer(uint32_t state[8]) const {
  std::memcpy(state, _hash, sizeof(_hash));
  // Only the local state is finished; _hash, _buffer and both counters stay as they were, so add()
  // can go on afterwards.
  Tavik::DigestBlocks::finish(_buffer, _bufferSize, _numBytes, true, state, sha256Kernel());
}

void SHA256::getHash(uint8_t *buffer) const {
  uint32_t state[8];
  processBuffer(state);
  for (int i = 0; i < 8; ++i) {
    // Word i lands at offset 4 * i, so the last one, word 7, fills bytes 28 to 31.
    Tavik::ByteOrder::storeBE(buffer + 4 * i, state[i]);
  }
}

std::string SHA256::getHash() const {
  uint8_t raw[HashBytes];
  getHash(raw);
  return Tavik::DigestBlocks::hexText(raw, HashBytes);
}

std::string SHA256::operator()(const void *data, std::size_t numBytes) {
  // Drops any message in progress; the new bytes stay absorbed after the call, so a later add()
  // extends them.
  reset();
  add(data, numBytes);
  return getHash();
}

std::string SHA256::operator()(const std::string &text) { return (*this)(text.data(), text.size()); }
