/*
 * Computes MD5 digests, either piece by piece through add or in one call through operator(). Input
 * goes through a buffer shared with the DigestBlocks helpers, which are given compress to fold
 * 64-byte blocks into the four-word state. Reading a digest finishes a copy of that state, so the
 * running one is left as it was and more data can follow. Call reset before an unrelated message;
 * the constructor and operator() do so themselves.
 */
#include "Tavik_MD5.h"

#include <cstring>

#include "Tavik_ByteOrder.h"
#include "Tavik_DigestBlocks.h"

namespace {

// n must lie in 1..31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The steps below use shifts from 4 to 23.
inline uint32_t md5Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four rounds, written out so that every constant is an immediate.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Bit by bit, picks x where z is 1 and y where z is 0; MD5_F picks the same way between y and z,
// steered by x.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Assigns to its first state argument, so that must be a plain variable. The sums wrap modulo
// 2^32, as the algorithm requires.
#define MD5_STEP(f, a, b, c, d, w, k, s) a = (b) + md5Rotl((a) + f(b, c, d) + (w) + (k), s)

// count is in blocks of 64 bytes, not in bytes; with 0 the state is written back unchanged.
void compress(uint32_t state[4], const uint8_t *block, std::size_t count) {
  uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
  for (; count > 0; --count, block += 64) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      // MD5 reads its words low byte first on any machine: bytes 01 00 00 00 give 1.
      m[i] = Tavik::ByteOrder::loadLE<uint32_t>(block + 4 * i);
    }
    uint32_t a = a0, b = b0, c = c0, d = d0;

    // The first round takes the words in order. The variables change roles at each step instead of
    // being moved, so after four steps each has been updated once.
    MD5_STEP(MD5_F, a, b, c, d, m[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[15], 0x49b40821, 22);

    // Step i of this round, from 0, takes word (1 + 5i) mod 16: 1, 6, 11, then 16 mod 16 = 0.
    MD5_STEP(MD5_G, a, b, c, d, m[1], 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[6], 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[11], 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[0], 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[5], 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[10], 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[15], 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[4], 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[9], 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[14], 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[3], 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[8], 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[13], 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[2], 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[7], 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[12], 0x8d2a4c8a, 20);

    // Here the word is (5 + 3i) mod 16: 5, 8, 11, 14, then 17 mod 16 = 1.
    MD5_STEP(MD5_H, a, b, c, d, m[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23);

    // Here the word is 7i mod 16: 0, 7, 14, then 21 mod 16 = 5.
    MD5_STEP(MD5_I, a, b, c, d, m[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[9], 0xeb86d391, 21);

    // Adding the block's starting state makes the result depend on the blocks before it; without
    // this the digest would not be MD5.
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state[0] = a0;
  state[1] = b0;
  state[2] = c0;
  state[3] = d0;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP

} // namespace

MD5::MD5() { reset(); }

void MD5::reset() {
  _numBytes = 0;
  _bufferSize = 0;
  _hash[0] = 0x67452301;
  _hash[1] = 0xefcdab89;
  _hash[2] = 0x98badcfe;
  _hash[3] = 0x10325476;
}

void MD5::add(const void *data, std::size_t numBytes) {
  // An empty piece changes nothing, and its pointer, which may be null, is never passed on.
  if (numBytes == 0) {
    return;
  }
  Tavik::DigestBlocks::absorb(_buffer, _bufferSize, _numBytes, _hash, compress,
                              static_cast<const uint8_t *>(data), numBytes);
}

void MD5::processBuffer(uint32_t state[4]) const {
  // finish works on the caller's copy; _hash must stay untouched for a later add to continue the
  // same message.
  std::memcpy(state, _hash, sizeof(_hash));
  Tavik::DigestBlocks::finish(_buffer, _bufferSize, _numBytes, false, state, compress);
}

void MD5::getHash(uint8_t *buffer) const {
  uint32_t state[4];
  processBuffer(state);
  for (int i = 0; i < 4; ++i) {
    // Written low byte first, as the words were read. The caller's buffer must hold 16 bytes, four
    // for each word.
    Tavik::ByteOrder::storeLE<uint32_t>(buffer + 4 * i, state[i]);
  }
}

std::string MD5::getHash() const {
  uint8_t raw[HashBytes];
  getHash(raw);
  return Tavik::DigestBlocks::hexText(raw, HashBytes);
}

std::string MD5::operator()(const void *data, std::size_t numBytes) {
  // Drops whatever was added before. The new data stays in the object afterwards, so a later add
  // would extend it.
  reset();
  add(data, numBytes);
  return getHash();
}

std::string MD5::operator()(const std::string &text) { return (*this)(text.data(), text.size()); }
