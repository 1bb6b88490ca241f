#pragma once

#include "Tavik_Hashing.h"
#include "Tavik_MD5.h"

#include <memory>

namespace Tavik {

// MD5 behind the Hashing interface: "md5", 16 digest bytes, blocks of 64.
class HashMD5 : public Hashing {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit HashMD5(Token);

  static std::shared_ptr<HashMD5> make();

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
  ::MD5 _digest;
};

} // namespace Tavik
