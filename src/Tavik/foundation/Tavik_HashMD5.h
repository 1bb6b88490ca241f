#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Hashing.h"
#include "Tavik_MD5.h"
#include "Tavik_UUId.h"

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
  // The digest of exactly the given bytes as a UUId: its 16 bytes in order,
  // the UUId whose text is the hexadecimal digest with the dashes put in.
  static UUId uuidOf(const void *data, std::size_t size);

  void update(const void *data, std::size_t size) override;
  void reset() override;
  std::string name() const override;
  std::size_t digestSize() const override;
  std::size_t blockSize() const override;
  Blob digest() const override;
  std::string hexDigest() const override;
  // The digest so far as a UUId, as uuidOf gives it.
  UUId digestUUId() const;

private:
  ::MD5 _digest;
};

} // namespace Tavik
