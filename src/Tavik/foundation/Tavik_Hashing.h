#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tavik {

// A message digest whose algorithm the caller chooses.
//
// A hasher is always absorbing: digest() and hexDigest() report the digest of
// every byte given since creation or the last reset(), and later update()
// calls continue the same message. Any split of a message into updates gives
// the same digest. A hasher belongs to one thread at a time.
class Hashing {
public:
  virtual ~Hashing() = default;

  virtual void update(const void *data, std::size_t size) = 0;
  // Back to the empty message; the algorithm stays.
  virtual void reset() = 0;
  virtual std::string name() const = 0;
  virtual std::size_t digestSize() const = 0;
  virtual std::size_t blockSize() const = 0;
  // digestSize() raw bytes, in the algorithm's standard output order.
  virtual Blob digest() const = 0;
  // The bytes of digest() as lowercase hexadecimal, two digits per byte.
  virtual std::string hexDigest() const = 0;
};

} // namespace Tavik
