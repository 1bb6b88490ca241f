#include "Tavik_SHA3.h"

#include "Tavik_ByteOrder.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr char sha3HexDigits[] = "0123456789abcdef";

constexpr uint64_t roundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

inline uint64_t rotl64(uint64_t x, int n) { return std::rotl(x, n); }

inline uint64_t loadLE64(const uint8_t *p) { return Tavik::ByteOrder::loadLE<uint64_t>(p); }

// The lane operations of the rounds, overloaded on the lane type so that one
// round body serves the scalar kernels (a lane in a general register) and the
// AVX-512 kernel (a lane in the low half of a vector register).
inline uint64_t laneXor(uint64_t a, uint64_t b) { return a ^ b; }
inline uint64_t laneXor5(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
  return a ^ b ^ c ^ d ^ e;
}
// a ^ (~b & c), the nonlinear step.
inline uint64_t laneChi(uint64_t a, uint64_t b, uint64_t c) { return a ^ (~b & c); }
template <int N> inline uint64_t laneRotl(uint64_t x) { return rotl64(x, N); }
inline void laneLoad(uint64_t &lane, const uint64_t *from) { lane = *from; }
inline void laneStore(uint64_t *to, uint64_t lane) { *to = lane; }
inline void laneAbsorb(uint64_t &lane, const uint8_t *bytes) { lane ^= loadLE64(bytes); }
inline uint64_t laneIota(uint64_t lane, uint64_t constant) { return lane ^ constant; }

#if defined(__x86_64__)
// With AVX-512VL each lane lives in its own vector register: the 32 registers
// hold nearly all of the state and its temporaries, where the 16 general
// registers must keep about half of it in memory, and vprolq and vpternlogq
// make rotation, the five-way XOR of theta and all of chi single instructions.
#define TAVIK_SHA3_AVX512 __attribute__((target("avx512f,avx512vl")))

TAVIK_SHA3_AVX512 inline __m128i laneXor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
TAVIK_SHA3_AVX512 inline __m128i laneXor5(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e) {
  // 0x96 is the truth table of x ^ y ^ z.
  return _mm_ternarylogic_epi64(_mm_ternarylogic_epi64(a, b, c, 0x96), d, e, 0x96);
}
TAVIK_SHA3_AVX512 inline __m128i laneChi(__m128i a, __m128i b, __m128i c) {
  // 0xd2 is the truth table of x ^ (~y & z).
  return _mm_ternarylogic_epi64(a, b, c, 0xd2);
}
template <int N> TAVIK_SHA3_AVX512 inline __m128i laneRotl(__m128i x) { return _mm_rol_epi64(x, N); }
TAVIK_SHA3_AVX512 inline void laneLoad(__m128i &lane, const uint64_t *from) {
  lane = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
}
TAVIK_SHA3_AVX512 inline void laneStore(uint64_t *to, __m128i lane) {
  _mm_storel_epi64(reinterpret_cast<__m128i *>(to), lane);
}
// The low quadword of a vector register is the little-endian word at bytes.
TAVIK_SHA3_AVX512 inline void laneAbsorb(__m128i &lane, const uint8_t *bytes) {
  lane = _mm_xor_si128(lane, _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes)));
}
TAVIK_SHA3_AVX512 inline __m128i laneIota(__m128i lane, uint64_t constant) {
  return _mm_xor_si128(lane, _mm_cvtsi64_si128(static_cast<long long>(constant)));
}

#endif

// Keccak-f[1600] on lanes held in locals; lane (x, y) is a[x + 5y]. Each
// round is written out so that every index and rotation is a constant. The
// state stays in locals across all the blocks of one call; Lanes is the rate
// in 64-bit words, so that the block load is unrolled. Unrolled writes the 24
// rounds out in full: for the vector kernel that saves the copies that put
// the lanes back into their registers at every loop turn (measured about 12%
// faster); the scalar kernels spill more when unrolled and keep the loop.
template <typename Lane, std::size_t Lanes, bool Unrolled>
__attribute__((always_inline)) inline void absorbInline(uint64_t s[25], const uint8_t *blocks,
                                                        std::size_t count) {
  static_assert(Lanes == 9 || Lanes == 13 || Lanes == 17 || Lanes == 18);
  Lane a00, a01, a02, a03, a04, a05, a06, a07, a08, a09, a10, a11, a12;
  Lane a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24;
  laneLoad(a00, s + 0), laneLoad(a01, s + 1), laneLoad(a02, s + 2), laneLoad(a03, s + 3);
  laneLoad(a04, s + 4), laneLoad(a05, s + 5), laneLoad(a06, s + 6), laneLoad(a07, s + 7);
  laneLoad(a08, s + 8), laneLoad(a09, s + 9), laneLoad(a10, s + 10), laneLoad(a11, s + 11);
  laneLoad(a12, s + 12), laneLoad(a13, s + 13), laneLoad(a14, s + 14), laneLoad(a15, s + 15);
  laneLoad(a16, s + 16), laneLoad(a17, s + 17), laneLoad(a18, s + 18), laneLoad(a19, s + 19);
  laneLoad(a20, s + 20), laneLoad(a21, s + 21), laneLoad(a22, s + 22), laneLoad(a23, s + 23);
  laneLoad(a24, s + 24);
  for (; count > 0; --count, blocks += Lanes * 8) {
    laneAbsorb(a00, blocks + 0), laneAbsorb(a01, blocks + 8), laneAbsorb(a02, blocks + 16);
    laneAbsorb(a03, blocks + 24), laneAbsorb(a04, blocks + 32), laneAbsorb(a05, blocks + 40);
    laneAbsorb(a06, blocks + 48), laneAbsorb(a07, blocks + 56), laneAbsorb(a08, blocks + 64);
    if constexpr (Lanes >= 13) {
      laneAbsorb(a09, blocks + 72), laneAbsorb(a10, blocks + 80), laneAbsorb(a11, blocks + 88);
      laneAbsorb(a12, blocks + 96);
    }
    if constexpr (Lanes >= 17) {
      laneAbsorb(a13, blocks + 104), laneAbsorb(a14, blocks + 112), laneAbsorb(a15, blocks + 120);
      laneAbsorb(a16, blocks + 128);
    }
    if constexpr (Lanes >= 18) {
      laneAbsorb(a17, blocks + 136);
    }
    // One round of the permutation, iota with the given constant.
    const auto round = [&](uint64_t constant) __attribute__((always_inline)) {
      const Lane c0 = laneXor5(a00, a05, a10, a15, a20);
      const Lane c1 = laneXor5(a01, a06, a11, a16, a21);
      const Lane c2 = laneXor5(a02, a07, a12, a17, a22);
      const Lane c3 = laneXor5(a03, a08, a13, a18, a23);
      const Lane c4 = laneXor5(a04, a09, a14, a19, a24);
      // Each column's parity term is applied as soon as it is known, in an
      // order that lets every column sum die early: fewer values live at once
      // means fewer of them spill.
      Lane d = laneXor(c4, laneRotl<1>(c1));
      a00 = laneXor(a00, d), a05 = laneXor(a05, d), a10 = laneXor(a10, d), a15 = laneXor(a15, d),
      a20 = laneXor(a20, d);
      d = laneXor(c1, laneRotl<1>(c3));
      a02 = laneXor(a02, d), a07 = laneXor(a07, d), a12 = laneXor(a12, d), a17 = laneXor(a17, d),
      a22 = laneXor(a22, d);
      d = laneXor(c3, laneRotl<1>(c0));
      a04 = laneXor(a04, d), a09 = laneXor(a09, d), a14 = laneXor(a14, d), a19 = laneXor(a19, d),
      a24 = laneXor(a24, d);
      d = laneXor(c0, laneRotl<1>(c2));
      a01 = laneXor(a01, d), a06 = laneXor(a06, d), a11 = laneXor(a11, d), a16 = laneXor(a16, d),
      a21 = laneXor(a21, d);
      d = laneXor(c2, laneRotl<1>(c4));
      a03 = laneXor(a03, d), a08 = laneXor(a08, d), a13 = laneXor(a13, d), a18 = laneXor(a18, d),
      a23 = laneXor(a23, d);
      const Lane b00 = a00;
      const Lane b10 = laneRotl<1>(a01);
      const Lane b20 = laneRotl<62>(a02);
      const Lane b05 = laneRotl<28>(a03);
      const Lane b15 = laneRotl<27>(a04);
      const Lane b16 = laneRotl<36>(a05);
      const Lane b01 = laneRotl<44>(a06);
      const Lane b11 = laneRotl<6>(a07);
      const Lane b21 = laneRotl<55>(a08);
      const Lane b06 = laneRotl<20>(a09);
      const Lane b07 = laneRotl<3>(a10);
      const Lane b17 = laneRotl<10>(a11);
      const Lane b02 = laneRotl<43>(a12);
      const Lane b12 = laneRotl<25>(a13);
      const Lane b22 = laneRotl<39>(a14);
      const Lane b23 = laneRotl<41>(a15);
      const Lane b08 = laneRotl<45>(a16);
      const Lane b18 = laneRotl<15>(a17);
      const Lane b03 = laneRotl<21>(a18);
      const Lane b13 = laneRotl<8>(a19);
      const Lane b14 = laneRotl<18>(a20);
      const Lane b24 = laneRotl<2>(a21);
      const Lane b09 = laneRotl<61>(a22);
      const Lane b19 = laneRotl<56>(a23);
      const Lane b04 = laneRotl<14>(a24);
      // Within a row, the lanes whose inputs are still needed come first, so
      // that the later ones can be computed in place.
      a01 = laneChi(b01, b02, b03);
      a02 = laneChi(b02, b03, b04);
      a03 = laneChi(b03, b04, b00);
      a04 = laneChi(b04, b00, b01);
      a00 = laneIota(laneChi(b00, b01, b02), constant);
      a06 = laneChi(b06, b07, b08);
      a07 = laneChi(b07, b08, b09);
      a08 = laneChi(b08, b09, b05);
      a09 = laneChi(b09, b05, b06);
      a05 = laneChi(b05, b06, b07);
      a11 = laneChi(b11, b12, b13);
      a12 = laneChi(b12, b13, b14);
      a13 = laneChi(b13, b14, b10);
      a14 = laneChi(b14, b10, b11);
      a10 = laneChi(b10, b11, b12);
      a16 = laneChi(b16, b17, b18);
      a17 = laneChi(b17, b18, b19);
      a18 = laneChi(b18, b19, b15);
      a19 = laneChi(b19, b15, b16);
      a15 = laneChi(b15, b16, b17);
      a21 = laneChi(b21, b22, b23);
      a22 = laneChi(b22, b23, b24);
      a23 = laneChi(b23, b24, b20);
      a24 = laneChi(b24, b20, b21);
      a20 = laneChi(b20, b21, b22);
    };
    if constexpr (Unrolled) {
#pragma GCC unroll 24
      for (int r = 0; r < 24; ++r) {
        round(roundConstants[r]);
      }
    } else {
      for (int r = 0; r < 24; ++r) {
        round(roundConstants[r]);
      }
    }
  }
  laneStore(s + 0, a00), laneStore(s + 1, a01), laneStore(s + 2, a02), laneStore(s + 3, a03);
  laneStore(s + 4, a04), laneStore(s + 5, a05), laneStore(s + 6, a06), laneStore(s + 7, a07);
  laneStore(s + 8, a08), laneStore(s + 9, a09), laneStore(s + 10, a10), laneStore(s + 11, a11);
  laneStore(s + 12, a12), laneStore(s + 13, a13), laneStore(s + 14, a14), laneStore(s + 15, a15);
  laneStore(s + 16, a16), laneStore(s + 17, a17), laneStore(s + 18, a18), laneStore(s + 19, a19);
  laneStore(s + 20, a20), laneStore(s + 21, a21), laneStore(s + 22, a22), laneStore(s + 23, a23);
  laneStore(s + 24, a24);
}

// Absorbs count blocks of Lanes 64-bit words each into s; one instance per
// SHA-3 rate.
template <std::size_t Lanes> void absorbPortable(uint64_t s[25], const uint8_t *blocks, std::size_t count) {
  absorbInline<uint64_t, Lanes, false>(s, blocks, count);
}

#if defined(__x86_64__)
// The same rounds where BMI1 and BMI2 are present: andn folds the negation of
// chi and rorx rotates without a copy.
template <std::size_t Lanes>
__attribute__((target("bmi,bmi2"))) void absorbBMI(uint64_t s[25], const uint8_t *blocks, std::size_t count) {
  absorbInline<uint64_t, Lanes, false>(s, blocks, count);
}

// flatten: the round body and the lane operations above all fold into the
// one function, which is where the AVX-512 instructions are allowed.
template <std::size_t Lanes>
TAVIK_SHA3_AVX512 __attribute__((flatten)) void absorbAVX512(uint64_t s[25], const uint8_t *blocks,
                                                             std::size_t count) {
  absorbInline<__m128i, Lanes, true>(s, blocks, count);
}
#endif

using AbsorbKernel = void (*)(uint64_t[25], const uint8_t *, std::size_t);

// The kernels of the four rates (18, 17, 13 and 9 lanes), in that order.
struct Kernels {
  AbsorbKernel byRate[4];
};

constexpr Kernels portableKernels = {
    {absorbPortable<18>, absorbPortable<17>, absorbPortable<13>, absorbPortable<9>}};
#if defined(__x86_64__)
constexpr Kernels bmiKernels = {{absorbBMI<18>, absorbBMI<17>, absorbBMI<13>, absorbBMI<9>}};
constexpr Kernels avx512Kernels = {{absorbAVX512<18>, absorbAVX512<17>, absorbAVX512<13>, absorbAVX512<9>}};
#endif

bool cpuHasBMI() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool cpuHasAVX512() {
#if defined(__x86_64__)
  // The check also asks whether the system saves the AVX-512 registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

const Kernels &chooseKernels() {
#if defined(__x86_64__)
  if (cpuHasAVX512()) {
    return avx512Kernels;
  }
  if (cpuHasBMI()) {
    return bmiKernels;
  }
#endif
  return portableKernels;
}

void absorbWith(const Kernels &with, uint64_t s[25], const uint8_t *blocks, std::size_t count,
                std::size_t blockSize) {
  switch (blockSize / 8) {
  case 18: with.byRate[0](s, blocks, count); break;
  case 17: with.byRate[1](s, blocks, count); break;
  case 13: with.byRate[2](s, blocks, count); break;
  default: with.byRate[3](s, blocks, count); break;
  }
}

void absorbBlocks(uint64_t s[25], const uint8_t *blocks, std::size_t count, std::size_t blockSize) {
  // Chosen at first use, so that digests taken during static
  // initialisation of other files find the choice made.
  static const Kernels &kernels = chooseKernels();
  absorbWith(kernels, s, blocks, count, blockSize);
}

void absorb(uint64_t lanes[25], const uint8_t *block, std::size_t blockSize) {
  absorbBlocks(lanes, block, 1, blockSize);
}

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

namespace Tavik::SHA3Kernels {

void portable(uint64_t lanes[25], const uint8_t *blocks, std::size_t count, std::size_t rate) {
  absorbWith(portableKernels, lanes, blocks, count, rate);
}

bool hasBMI() { return cpuHasBMI(); }

bool hasAVX512() { return cpuHasAVX512(); }

void bmi(uint64_t lanes[25], const uint8_t *blocks, std::size_t count, std::size_t rate) {
#if defined(__x86_64__)
  if (cpuHasBMI()) {
    absorbWith(bmiKernels, lanes, blocks, count, rate);
    return;
  }
#endif
  portable(lanes, blocks, count, rate);
}

void avx512(uint64_t lanes[25], const uint8_t *blocks, std::size_t count, std::size_t rate) {
#if defined(__x86_64__)
  if (cpuHasAVX512()) {
    absorbWith(avx512Kernels, lanes, blocks, count, rate);
    return;
  }
#endif
  portable(lanes, blocks, count, rate);
}

} // namespace Tavik::SHA3Kernels

SHA3::SHA3(Bits bits)
    : _bits(checkedBits(bits)), _blockSize(200 - 2 * (static_cast<std::size_t>(_bits) / 8)) {
  reset();
}

void SHA3::reset() {
  std::memset(_hash, 0, sizeof(_hash));
  _numBytes = 0;
  _bufferSize = 0;
}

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
    out[i] = static_cast<uint8_t>(lanes[i / 8] >> (8 * (i % 8)));
  }
  return out;
}

std::string SHA3::getHash() const {
  const std::vector<uint8_t> raw = getHashBytes();
  std::string text(2 * raw.size(), '0');
  for (std::size_t i = 0; i < raw.size(); ++i) {
    text[2 * i] = sha3HexDigits[raw[i] >> 4];
    text[2 * i + 1] = sha3HexDigits[raw[i] & 0xF];
  }
  return text;
}

std::string SHA3::operator()(const void *data, std::size_t numBytes) {
  reset();
  add(data, numBytes);
  return getHash();
}

std::string SHA3::operator()(const std::string &text) { return (*this)(text.data(), text.size()); }
