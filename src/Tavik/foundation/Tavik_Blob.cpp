/*
 * Adds length-guarded copying and an order-dependent hash to the byte vector.
 */
#include "Tavik_Blob.h"

#include <cstring>

namespace Tavik {

Blob::Blob(const uint8_t *data, uint64_t size) {
  // With size 0 the pointer is never used, so it may be null.
  if (size > 0) {
    assign(data, data + size);
  }
}

void Blob::append(const uint8_t *data, uint64_t size) {
  if (size > 0) {
    insert(end(), data, data + size);
  }
}

void Blob::copy(uint8_t *out, uint64_t size, uint64_t position) const {
  if (size > 0) {
    std::memmove(out, this->data() + position, size);
  }
}

uint64_t Blob::hash() const {
  // An empty blob hashes to this 0.
  uint64_t seed = 0;
  for (uint8_t b : *this) {
    seed = combine(seed, b);
  }
  return seed;
}

} // namespace Tavik
