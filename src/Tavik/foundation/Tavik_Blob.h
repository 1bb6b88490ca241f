#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <vector>

namespace Tavik {

// The one container of raw bytes: a standard vector of unsigned bytes with a
// few helpers. Equality and ordering are the vector's (lexicographic, by
// unsigned byte value).
class Blob : public std::vector<uint8_t> {
public:
  using std::vector<uint8_t>::vector;
  Blob() = default;
  Blob(const uint8_t *data, uint64_t size);

  void append(const uint8_t *data, uint64_t size);

  // Copies size bytes from position to out (the areas may overlap). Checks no
  // bound: the caller guarantees position + size <= size().
  void copy(uint8_t *out, uint64_t size, uint64_t position) const;

  // Hash combine over the bytes; computed on every call.
  uint64_t hash() const;

  // One step of the hash combine shared by blob and id hashes.
  static uint64_t combine(uint64_t seed, uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  }
};

} // namespace Tavik
