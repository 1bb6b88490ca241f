#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// CRC-32 of ISO-HDLC / IEEE 802.3 (reflected polynomial 0xEDB88320, initial
// value and final XOR 0xFFFFFFFF), eight bytes per step.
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
