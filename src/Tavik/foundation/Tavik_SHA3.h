#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// SHA3-224, SHA3-256, SHA3-384 and SHA3-512 (FIPS 202): Keccak-f[1600] with
// the SHA-3 domain padding. The permutation runs in one of three kernels,
// chosen once by what the CPU has: AVX-512VL, BMI1 and BMI2, or none.
//
// Always absorbing: the digest of what was added so far can be read at any
// time, any number of times, and later add() calls continue the message.
// Reading works on copies of the state, so it never disturbs the message.
// add() never allocates. An object belongs to one thread at a time.
class SHA3 {
public:
  enum Bits { Bits224 = 224, Bits256 = 256, Bits384 = 384, Bits512 = 512 };

  // Rate of the widest variant, SHA3-224.
  static constexpr std::size_t MaxBlockSize = 144;

  // A value outside the four variants is taken as 256 bits.
  explicit SHA3(Bits bits = Bits256);

  // Back to the empty message; the variant stays.
  void reset();
  void add(const void *data, std::size_t numBytes);

  // Lowercase hexadecimal text of the digest, two digits per byte.
  std::string getHash() const;
  // The bits / 8 digest bytes.
  std::vector<uint8_t> getHashBytes() const;

  // Reset, add the bytes, and answer getHash().
  std::string operator()(const void *data, std::size_t numBytes);
  std::string operator()(const std::string &text);

private:
  // Pads the buffered tail into a copy of the lanes.
  void processBuffer(uint64_t lanes[25]) const;

  Bits _bits;
  uint64_t _hash[25];
  uint64_t _numBytes;     // bytes already absorbed as whole blocks
  std::size_t _blockSize; // the rate: 200 - 2 * (bits / 8)
  std::size_t _bufferSize;
  uint8_t _buffer[MaxBlockSize];
};

// The block kernels behind SHA3, visible so that tests can hold each against
// the portable one. Each absorbs count consecutive blocks of rate bytes (144,
// 136, 104 or 72) into the 25 lanes: XOR the block into the first rate / 8
// lanes, little-endian, then the 24 rounds.
namespace Tavik::SHA3Kernels {

void portable(uint64_t lanes[25], const uint8_t *blocks, std::size_t count, std::size_t rate);
// Whether this build and this CPU can run the kernel of that name. Without
// it, the kernel's function runs the portable kernel.
bool hasBMI();
bool hasAVX512();
void bmi(uint64_t lanes[25], const uint8_t *blocks, std::size_t count, std::size_t rate);
void avx512(uint64_t lanes[25], const uint8_t *blocks, std::size_t count, std::size_t rate);

} // namespace Tavik::SHA3Kernels
