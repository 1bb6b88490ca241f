#include "Tavik_CRC32.h"

#include "Tavik_ByteOrder.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte-wise reflected table; table k advances table k-1 by one
// more zero byte, so eight bytes can be folded with eight independent lookups.
constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
  }
  return t;
}

constexpr Tables table = makeTables();
constexpr char crcHexDigits[] = "0123456789abcdef";

// Eight bytes per step through the tables; crc is the running register (not
// yet complemented).
uint32_t addPortable(uint32_t crc, const uint8_t *p, std::size_t numBytes) {
  while (numBytes >= 8) {
    const uint32_t one = Tavik::ByteOrder::loadLE<uint32_t>(p) ^ crc;
    const uint32_t two = Tavik::ByteOrder::loadLE<uint32_t>(p + 4);
    crc = table[7][one & 0xFF] ^ table[6][(one >> 8) & 0xFF] ^ table[5][(one >> 16) & 0xFF] ^
          table[4][one >> 24] ^ table[3][two & 0xFF] ^ table[2][(two >> 8) & 0xFF] ^
          table[1][(two >> 16) & 0xFF] ^ table[0][two >> 24];
    p += 8;
    numBytes -= 8;
  }
  while (numBytes-- > 0) {
    crc = (crc >> 8) ^ table[0][(crc ^ *p++) & 0xFF];
  }
  return crc;
}

#if defined(__x86_64__)
// Folding with carry-less multiplication: four 128-bit lanes are folded over
// 64 bytes at a time, then into one lane, then reduced to 32 bits (Barrett).
// The constants are powers of x modulo the bit-reflected polynomial:
// x^(512+32), x^(512-32) for the 4-lane fold, x^(128+32), x^(128-32) for the
// 1-lane fold, x^64, and the Barrett pair (floor(x^64 / P), P).
__attribute__((target("sse2"))) inline __m128i load(const uint8_t *q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
}

// x folded forward by the distance that k encodes, plus the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
                       next);
}

// Takes a multiple of 16 bytes, at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t foldCLMul(uint32_t crc, const uint8_t *p,
                                                            std::size_t numBytes) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  numBytes -= 64;
  while (numBytes >= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
    p += 64;
    numBytes -= 64;
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  while (numBytes >= 16) {
    x1 = fold(x1, k3k4, load(p));
    p += 16;
    numBytes -= 16;
  }
  // 128 bits to 64.
  __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
  x2r = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, low32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5, 0x00), x2r);
  // 64 bits to 32.
  x2r = _mm_and_si128(x1, low32);
  x2r = _mm_clmulepi64_si128(x2r, poly, 0x10);
  x2r = _mm_and_si128(x2r, low32);
  x2r = _mm_clmulepi64_si128(x2r, poly, 0x00);
  x1 = _mm_xor_si128(x1, x2r);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool hasCLMul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

const bool useCLMul = hasCLMul();
#endif

} // namespace

namespace Tavik::CRC32Kernels {

uint32_t portable(uint32_t crc, const uint8_t *bytes, std::size_t numBytes) {
  return addPortable(crc ^ 0xFFFFFFFFu, bytes, numBytes) ^ 0xFFFFFFFFu;
}

bool accelerated() {
#if defined(__x86_64__)
  return useCLMul;
#else
  return false;
#endif
}

uint32_t best(uint32_t crc, const uint8_t *bytes, std::size_t numBytes) {
  uint32_t reg = crc ^ 0xFFFFFFFFu;
#if defined(__x86_64__)
  if (useCLMul && numBytes >= 64) {
    const std::size_t folded = numBytes & ~std::size_t(15);
    reg = foldCLMul(reg, bytes, folded);
    bytes += folded;
    numBytes -= folded;
  }
#endif
  return addPortable(reg, bytes, numBytes) ^ 0xFFFFFFFFu;
}

} // namespace Tavik::CRC32Kernels

CRC32::CRC32() : _hash(0) {}

void CRC32::reset() { _hash = 0; }

void CRC32::add(const void *data, std::size_t numBytes) {
  if (numBytes == 0) {
    return;
  }
  _hash = Tavik::CRC32Kernels::best(_hash, static_cast<const uint8_t *>(data), numBytes);
}

std::string CRC32::getHash() const {
  std::string text(2 * HashBytes, '0');
  for (std::size_t i = 0; i < 2 * HashBytes; ++i) {
    text[i] = crcHexDigits[(_hash >> (28 - 4 * i)) & 0xF];
  }
  return text;
}

void CRC32::getHash(uint8_t *buffer) const { Tavik::ByteOrder::storeBE(buffer, _hash); }

std::string CRC32::operator()(const void *data, std::size_t numBytes) {
  reset();
  add(data, numBytes);
  return getHash();
}

std::string CRC32::operator()(const std::string &text) { return (*this)(text.data(), text.size()); }
