#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Hashing.h"
#include "Tavik_SHA1.h"

#include <memory>

namespace Tavik {

// SHA-1 behind the Hashing interface: "sha1", 20 digest bytes, blocks of 64.
class HashSHA1 : public Hashing {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit HashSHA1(Token);

  static std::shared_ptr<HashSHA1> make();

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
  ::SHA1 _digest;
};

} // namespace Tavik
