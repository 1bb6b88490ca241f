#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Hashing.h"
#include "Tavik_SHA256.h"

#include <memory>

namespace Tavik {

// SHA-256 behind the Hashing interface: "sha256", 32 digest bytes, blocks of 64.
class HashSHA256 : public Hashing {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit HashSHA256(Token);

  static std::shared_ptr<HashSHA256> make();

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
  ::SHA256 _digest;
};

} // namespace Tavik
