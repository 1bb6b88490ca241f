#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CRC32.h"
#include "Tavik_Hashing.h"

#include <memory>

namespace Tavik {

// CRC-32 behind the Hashing interface: "crc32", 4 digest bytes, blocks of 1.
class HashCRC32 : public Hashing {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit HashCRC32(Token);

  static std::shared_ptr<HashCRC32> make();

  // The hexadecimal digest of exactly the given bytes.
  static std::string hash(const void *data, std::size_t size);

  void update(const void *data, std::size_t size) override;
  void reset() override;
  std::string name() const override;
  std::size_t digestSize() const override;
  std::size_t blockSize() const override;
  Blob digest() const override;
  std::string hexDigest() const override;

private:
  ::CRC32 _digest;
};

} // namespace Tavik
