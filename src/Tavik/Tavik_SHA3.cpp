/*
 * Computes SHA3-224, 256, 384 and 512 digests of data fed in pieces. The digest length fixes the
 * block size, and that picks one of four kernels, each compiled for its number of lanes and, on
 * x86-64, for BMI where the CPU has it. add XORs whole blocks into the state in _hash and keeps
 * the rest in _buffer. getHash and getHashBytes pad and finish on a copy, so adding can continue
 * after them.
 */
#include "Tavik_SHA3.h"

#include "Tavik_ByteOrder.h"

#include <bit>
#include <cstring>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

constexpr uint64_t roundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

inline uint64_t rotl(uint64_t x, int n) { return std::rotl(x, n); }

inline uint64_t loadLE64(const uint8_t *p) { return Tavik::ByteOrder::loadLE<uint64_t>(p); }

// Keccak-f[1600] on lanes held in locals; lane (x, y) is a[x + 5y]. Each
// round is written out so that every index and rotation is a constant. The
// state stays in locals across all the blocks of one call.
template <std::size_t Lanes>
__attribute__((always_inline)) inline void absorbInline(uint64_t s[25], const uint8_t *blocks,
                                                        std::size_t count) {
  uint64_t a00 = s[0], a01 = s[1], a02 = s[2], a03 = s[3], a04 = s[4];
  uint64_t a05 = s[5], a06 = s[6], a07 = s[7], a08 = s[8], a09 = s[9];
  uint64_t a10 = s[10], a11 = s[11], a12 = s[12], a13 = s[13], a14 = s[14];
  uint64_t a15 = s[15], a16 = s[16], a17 = s[17], a18 = s[18], a19 = s[19];
  uint64_t a20 = s[20], a21 = s[21], a22 = s[22], a23 = s[23], a24 = s[24];
  for (; count > 0; --count, blocks += Lanes * 8) {
    // The slots from Lanes up stay zero, so the fixed list of XORs below leaves the remaining
    // lanes as they are. With Lanes 9, in[9] to in[20] change nothing.
    uint64_t in[21] = {};
    for (std::size_t i = 0; i < Lanes; ++i)
      in[i] = loadLE64(blocks + 8 * i);
    a00 ^= in[0], a01 ^= in[1], a02 ^= in[2], a03 ^= in[3], a04 ^= in[4];
    a05 ^= in[5], a06 ^= in[6], a07 ^= in[7], a08 ^= in[8], a09 ^= in[9];
    a10 ^= in[10], a11 ^= in[11], a12 ^= in[12], a13 ^= in[13], a14 ^= in[14];
    a15 ^= in[15], a16 ^= in[16], a17 ^= in[17], a18 ^= in[18], a19 ^= in[19];
    a20 ^= in[20];
    for (int round = 0; round < 24; ++round) {
      // Theta: c0 to c4 are the column parities, and each d joins the parity of the column on the
      // left with that on the right rotated by one. The parities are complete before a lane
      // changes.
      const uint64_t c0 = a00 ^ a05 ^ a10 ^ a15 ^ a20;
      const uint64_t c1 = a01 ^ a06 ^ a11 ^ a16 ^ a21;
      const uint64_t c2 = a02 ^ a07 ^ a12 ^ a17 ^ a22;
      const uint64_t c3 = a03 ^ a08 ^ a13 ^ a18 ^ a23;
      const uint64_t c4 = a04 ^ a09 ^ a14 ^ a19 ^ a24;
      const uint64_t d0 = c4 ^ rotl(c1, 1);
      const uint64_t d1 = c0 ^ rotl(c2, 1);
      const uint64_t d2 = c1 ^ rotl(c3, 1);
      const uint64_t d3 = c2 ^ rotl(c4, 1);
      const uint64_t d4 = c3 ^ rotl(c0, 1);
      // Rho and pi in one step: lane (x, y) is rotated and stored at (y, 2x + 3y), modulo 5. For
      // a06, which is (1, 1), that gives (1, 0), hence b01.
      const uint64_t b00 = a00 ^ d0;
      const uint64_t b10 = rotl(a01 ^ d1, 1);
      const uint64_t b20 = rotl(a02 ^ d2, 62);
      const uint64_t b05 = rotl(a03 ^ d3, 28);
      const uint64_t b15 = rotl(a04 ^ d4, 27);
      const uint64_t b16 = rotl(a05 ^ d0, 36);
      const uint64_t b01 = rotl(a06 ^ d1, 44);
      const uint64_t b11 = rotl(a07 ^ d2, 6);
      const uint64_t b21 = rotl(a08 ^ d3, 55);
      const uint64_t b06 = rotl(a09 ^ d4, 20);
      const uint64_t b07 = rotl(a10 ^ d0, 3);
      const uint64_t b17 = rotl(a11 ^ d1, 10);
      const uint64_t b02 = rotl(a12 ^ d2, 43);
      const uint64_t b12 = rotl(a13 ^ d3, 25);
      const uint64_t b22 = rotl(a14 ^ d4, 39);
      const uint64_t b23 = rotl(a15 ^ d0, 41);
      const uint64_t b08 = rotl(a16 ^ d1, 45);
      const uint64_t b18 = rotl(a17 ^ d2, 15);
      const uint64_t b03 = rotl(a18 ^ d3, 21);
      const uint64_t b13 = rotl(a19 ^ d4, 8);
      const uint64_t b14 = rotl(a20 ^ d0, 18);
      const uint64_t b24 = rotl(a21 ^ d1, 2);
      const uint64_t b09 = rotl(a22 ^ d2, 61);
      const uint64_t b19 = rotl(a23 ^ d3, 56);
      const uint64_t b04 = rotl(a24 ^ d4, 14);
      // Chi reads the b lanes alone, so overwriting a00 does not disturb a03 and a04, which still
      // need b00. The round constant goes into lane 0 only.
      a00 = b00 ^ (~b01 & b02) ^ roundConstants[round];
      a01 = b01 ^ (~b02 & b03);
      a02 = b02 ^ (~b03 & b04);
      a03 = b03 ^ (~b04 & b00);
      a04 = b04 ^ (~b00 & b01);
      a05 = b05 ^ (~b06 & b07);
      a06 = b06 ^ (~b07 & b08);
      a07 = b07 ^ (~b08 & b09);
      a08 = b08 ^ (~b09 & b05);
      a09 = b09 ^ (~b05 & b06);
      a10 = b10 ^ (~b11 & b12);
      a11 = b11 ^ (~b12 & b13);
      a12 = b12 ^ (~b13 & b14);
      a13 = b13 ^ (~b14 & b10);
      a14 = b14 ^ (~b10 & b11);
      a15 = b15 ^ (~b16 & b17);
      a16 = b16 ^ (~b17 & b18);
      a17 = b17 ^ (~b18 & b19);
      a18 = b18 ^ (~b19 & b15);
      a19 = b19 ^ (~b15 & b16);
      a20 = b20 ^ (~b21 & b22);
      a21 = b21 ^ (~b22 & b23);
      a22 = b22 ^ (~b23 & b24);
      a23 = b23 ^ (~b24 & b20);
      a24 = b24 ^ (~b20 & b21);
    }
  }
  s[0] = a00, s[1] = a01, s[2] = a02, s[3] = a03, s[4] = a04;
  s[5] = a05, s[6] = a06, s[7] = a07, s[8] = a08, s[9] = a09;
  s[10] = a10, s[11] = a11, s[12] = a12, s[13] = a13, s[14] = a14;
  s[15] = a15, s[16] = a16, s[17] = a17, s[18] = a18, s[19] = a19;
  s[20] = a20, s[21] = a21, s[22] = a22, s[23] = a23, s[24] = a24;
}

// Absorbs count blocks of Lanes 64-bit words each into s; one instance per
// SHA-3 rate, so that the block load is unrolled.
template <std::size_t Lanes> void absorbPortable(uint64_t s[25], const uint8_t *blocks, std::size_t count) {
  absorbInline<Lanes>(s, blocks, count);
}

#if defined(__x86_64__)
// The same rounds where BMI1 and BMI2 are present: andn folds the negation of
// chi and rorx rotates without a copy.
template <std::size_t Lanes>
__attribute__((target("bmi,bmi2"))) void absorbBMI(uint64_t s[25], const uint8_t *blocks, std::size_t count) {
  // absorbInline is always inlined, so its body is compiled here under this function's target
  // attribute; an ordinary call would run code built without BMI.
  absorbInline<Lanes>(s, blocks, count);
}
#endif

using AbsorbKernel = void (*)(uint64_t[25], const uint8_t *, std::size_t);

// The kernels of the four rates (18, 17, 13 and 9 lanes), in that order.
struct Kernels {
  AbsorbKernel byRate[4];
};

// The order of each list has to match the indices in absorbBlocks. BMI1 and BMI2 are tested
// together because absorbBMI is compiled for both and may fault on a CPU that lacks either.
Kernels chooseKernels() {
#if defined(__x86_64__)
  // Fills the CPU data that __builtin_cpu_supports reads; this runs while statics are initialised.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
    return {{absorbBMI<18>, absorbBMI<17>, absorbBMI<13>, absorbBMI<9>}};
  }
#endif
  return {{absorbPortable<18>, absorbPortable<17>, absorbPortable<13>, absorbPortable<9>}};
}

const Kernels kernels = chooseKernels();

// Picks the instance from the rate: 144 bytes are 18 lanes, 136 are 17 and 104 are 13. The default
// takes 72 bytes, 9 lanes, so blockSize has to be one of the four the constructor produces.
void absorbBlocks(uint64_t s[25], const uint8_t *blocks, std::size_t count, std::size_t blockSize) {
  switch (blockSize / 8) {
  case 18: kernels.byRate[0](s, blocks, count); break;
  case 17: kernels.byRate[1](s, blocks, count); break;
  case 13: kernels.byRate[2](s, blocks, count); break;
  default: kernels.byRate[3](s, blocks, count); break;
  }
}

void absorb(uint64_t lanes[25], const uint8_t *block, std::size_t blockSize) {
  absorbBlocks(lanes, block, 1, blockSize);
}

// A cast can put a value outside the named ones into the enum. It becomes Bits256 here, so the
// block size and digest length derive from a known size.
SHA3::Bits checkedBits(SHA3::Bits bits) {
  switch (bits) {
  case SHA3::Bits224:
  case SHA3::Bits256:
  case SHA3::Bits384:
  case SHA3::Bits512: return bits;
  }
  return SHA3::Bits256;
}

} // namespace

// The rate is the 200-byte state less twice the digest length: Bits256 gives 200 - 2 * 32 = 136.
// The second initialiser reads the checked _bits, so _bits has to be declared before _blockSize.
SHA3::SHA3(Bits bits)
    : _bits(checkedBits(bits)), _blockSize(200 - 2 * (static_cast<std::size_t>(_bits) / 8)) {
  reset();
}

void SHA3::reset() {
  std::memset(_hash, 0, sizeof(_hash));
  _numBytes = 0;
  _bufferSize = 0;
}

// Leaves less than a full block in _buffer. At a rate of 136, 100 waiting bytes and 200 new ones
// give one block from _buffer (36 taken), one from the caller's memory and 28 bytes left.
void SHA3::add(const void *data, std::size_t numBytes) {
  if (numBytes == 0) {
    return;
  }
  const auto *p = static_cast<const uint8_t *>(data);
  if (_bufferSize > 0) {
    const std::size_t room = _blockSize - _bufferSize;
    const std::size_t take = numBytes < room ? numBytes : room;
    std::memcpy(_buffer + _bufferSize, p, take);
    _bufferSize += take;
    p += take;
    numBytes -= take;
    if (_bufferSize < _blockSize) {
      return;
    }
    absorb(_hash, _buffer, _blockSize);
    _numBytes += _blockSize;
    _bufferSize = 0;
  }
  if (numBytes >= _blockSize) {
    const std::size_t count = numBytes / _blockSize;
    absorbBlocks(_hash, p, count, _blockSize);
    _numBytes += count * _blockSize;
    p += count * _blockSize;
    numBytes -= count * _blockSize;
  }
  if (numBytes > 0) {
    std::memcpy(_buffer, p, numBytes);
    _bufferSize = numBytes;
  }
}

// One free byte is enough for the padding, so a second block is not needed. With 3 bytes waiting
// at a rate of 136, 0x06 goes to index 3 and 0x80 to index 135; an empty message is padded from
// index 0.
void SHA3::processBuffer(uint64_t lanes[25]) const {
  std::memcpy(lanes, _hash, sizeof(_hash));
  uint8_t block[MaxBlockSize];
  std::memcpy(block, _buffer, _bufferSize);
  std::memset(block + _bufferSize, 0, _blockSize - _bufferSize);
  block[_bufferSize] = 0x06;
  block[_blockSize - 1] |= 0x80; // the same byte as 0x06 when one byte was left: 0x86
  absorb(lanes, block, _blockSize);
}

std::vector<uint8_t> SHA3::getHashBytes() const {
  uint64_t lanes[25];
  processBuffer(lanes);
  const std::size_t size = static_cast<std::size_t>(_bits) / 8;
  std::vector<uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Shifting takes the low byte of a lane first, whatever the host's byte order. For Bits224 the
    // last byte, i = 27, is bits 24 to 31 of lane 3, whose upper half is left out.
    out[i] = static_cast<uint8_t>(lanes[i / 8] >> (8 * (i % 8)));
  }
  return out;
}

std::string SHA3::getHash() const {
  const std::vector<uint8_t> raw = getHashBytes();
  std::string text(2 * raw.size(), '0');
  for (std::size_t i = 0; i < raw.size(); ++i) {
    text[2 * i] = hexDigits[raw[i] >> 4];
    text[2 * i + 1] = hexDigits[raw[i] & 0xF];
  }
  return text;
}

std::string SHA3::operator()(const void *data, std::size_t numBytes) {
  reset();
  add(data, numBytes);
  return getHash();
}

std::string SHA3::operator()(const std::string &text) { return (*this)(text.data(), text.size()); }
