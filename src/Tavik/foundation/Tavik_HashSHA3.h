#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Hashing.h"
#include "Tavik_SHA3.h"

#include <cstdint>
#include <memory>

namespace Tavik {

// SHA-3 behind the Hashing interface: "sha3_224", "sha3_256", "sha3_384" or
// "sha3_512", bits / 8 digest bytes, blocks of 144, 136, 104 or 72.
class HashSHA3 : public Hashing {
  struct Token {
    explicit Token() = default;
  };

public:
  enum Bits : uint16_t { Bits224 = 224, Bits256 = 256, Bits384 = 384, Bits512 = 512 };

  HashSHA3(Token, Bits bits);

  // Any value outside the four computes SHA3-256; such a hasher then raises
  // the assertion error from name(), blockSize() and digest().
  static std::shared_ptr<HashSHA3> make(Bits bits);

  // The hexadecimal digest of exactly the given bytes; SHA3-256 for a value
  // outside the four.
  static std::string hash(const void *data, std::size_t size, Bits bits);

  void update(const void *data, std::size_t size) override;
  void reset() override;
  std::string name() const override;
  std::size_t digestSize() const override;
  std::size_t blockSize() const override;
  Blob digest() const override;
  std::string hexDigest() const override;

private:
  ::SHA3 _digest;
  uint16_t _bits;
};

} // namespace Tavik
