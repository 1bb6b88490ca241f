/*
 * Computes the reflected CRC-32 over data given in one or several pieces, using lookup tables
 * built at compile time. The stored hash is always the finished value: add undoes the final
 * inversion, folds in the bytes and inverts again, so getHash may be called between pieces. The
 * call operators reset first and so discard a running hash.
 */
#include "Tavik_CRC32.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte-wise reflected table; table k advances table k-1 by one
// more zero byte, so eight bytes can be folded with eight independent lookups.
constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) {
      // For i = 128, seven shifts bring the bit down to 1 and the eighth step yields 0xEDB88320.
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
constexpr char hexDigits[] = "0123456789abcdef";

inline uint32_t loadLE32(const uint8_t *p) {
  uint32_t v;
  // Copied with memcpy because p may have any alignment.
  std::memcpy(&v, p, sizeof(v));
  if constexpr (std::endian::native == std::endian::big) {
    // Bytes 01 02 03 04 load as 0x01020304 here and become 0x04030201, the value a little-endian
    // machine reads.
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  return v;
}

} // namespace

CRC32::CRC32() : _hash(0) {}

void CRC32::reset() { _hash = 0; }

void CRC32::add(const void *data, std::size_t numBytes) {
  if (numBytes == 0) {
    return;
  }
  const auto *p = static_cast<const uint8_t *>(data);
  uint32_t crc = _hash ^ 0xFFFFFFFFu;
  while (numBytes >= 8) {
    // Only the first four bytes meet the running crc. The first byte has seven more behind it in
    // the block, hence table 7; the last has none, hence table 0.
    const uint32_t one = loadLE32(p) ^ crc;
    const uint32_t two = loadLE32(p + 4);
    crc = table[7][one & 0xFF] ^ table[6][(one >> 8) & 0xFF] ^ table[5][(one >> 16) & 0xFF] ^
          table[4][one >> 24] ^ table[3][two & 0xFF] ^ table[2][(two >> 8) & 0xFF] ^
          table[1][(two >> 16) & 0xFF] ^ table[0][two >> 24];
    p += 8;
    numBytes -= 8;
  }
  // Handles the remaining zero to seven bytes one at a time.
  while (numBytes-- > 0) {
    crc = (crc >> 8) ^ table[0][(crc ^ *p++) & 0xFF];
  }
  _hash = crc ^ 0xFFFFFFFFu;
}

std::string CRC32::getHash() const {
  std::string text(2 * HashBytes, '0');
  for (std::size_t i = 0; i < 2 * HashBytes; ++i) {
    // Digit 0 takes the top four bits (shift 28) and digit 7 the lowest (shift 0), so leading
    // zeros are kept.
    text[i] = hexDigits[(_hash >> (28 - 4 * i)) & 0xF];
  }
  return text;
}

void CRC32::getHash(uint8_t *buffer) const {
  // Most significant byte first, matching the order of the hex text; the buffer needs room for
  // four bytes.
  buffer[0] = static_cast<uint8_t>(_hash >> 24);
  buffer[1] = static_cast<uint8_t>(_hash >> 16);
  buffer[2] = static_cast<uint8_t>(_hash >> 8);
  buffer[3] = static_cast<uint8_t>(_hash);
}

std::string CRC32::operator()(const void *data, std::size_t numBytes) {
  reset();
  add(data, numBytes);
  return getHash();
}

std::string CRC32::operator()(const std::string &text) { return (*this)(text.data(), text.size()); }
