#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstddef>
#include <cstdint>
#include <string>

// CRC-32 of ISO-HDLC / IEEE 802.3 (reflected polynomial 0xEDB88320, initial
// value and final XOR 0xFFFFFFFF). Long inputs are folded with carry-less
// multiplication where the CPU has it; the rest goes eight bytes per step
// through tables.
//
// The value is kept in its final form, so reading it never disturbs the
// message. An object belongs to one thread at a time.
class CRC32 {
public:
  static constexpr std::size_t HashBytes = 4;

  CRC32();

  void reset();
  void add(const void *data, std::size_t numBytes);

  // Lowercase hexadecimal text of the value, most significant digit first.
  std::string getHash() const;
  // Writes HashBytes bytes, most significant byte first.
  void getHash(uint8_t *buffer) const;

  // Reset, add the bytes, and answer getHash().
  std::string operator()(const void *data, std::size_t numBytes);
  std::string operator()(const std::string &text);

private:
  uint32_t _hash;
};

namespace Tavik::CRC32Kernels {

// Each continues the CRC-32 value crc (in its final form) over the bytes.
uint32_t portable(uint32_t crc, const uint8_t *bytes, std::size_t numBytes);
// The carry-less-multiply kernel when accelerated() holds, else portable.
uint32_t best(uint32_t crc, const uint8_t *bytes, std::size_t numBytes);
// True when the CPU has the instructions of the folding kernel.
bool accelerated();

} // namespace Tavik::CRC32Kernels
