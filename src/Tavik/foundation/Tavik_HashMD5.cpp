/*
 * Puts the ::MD5 digest behind Hashing, with the result as raw bytes, hexadecimal text or a UUId,
 * all read from the one running _digest that update feeds.
 */
#include "Tavik_HashMD5.h"

namespace Tavik {

HashMD5::HashMD5(Token) {}

std::shared_ptr<HashMD5> HashMD5::make() { return std::make_shared<HashMD5>(Token{}); }

std::string HashMD5::hash(const void *data, std::size_t size) {
  ::MD5 oneShot;
  return oneShot(data, size);
}

UUId HashMD5::uuidOf(const void *data, std::size_t size) {
  // A local hasher, so that this path and digestUUId share one conversion from digest to UUId.
  HashMD5 oneShot{Token{}};
  oneShot.update(data, size);
  return oneShot.digestUUId();
}

void HashMD5::update(const void *data, std::size_t size) { _digest.add(data, size); }

void HashMD5::reset() { _digest.reset(); }

std::string HashMD5::name() const { return "md5"; }

std::size_t HashMD5::digestSize() const { return 16; }

std::size_t HashMD5::blockSize() const { return 64; }

Blob HashMD5::digest() const {
  Blob out(digestSize());
  _digest.getHash(out.data());
  return out;
}

std::string HashMD5::hexDigest() const { return _digest.getHash(); }

UUId HashMD5::digestUUId() const {
  // getHash writes the 16 digest bytes straight into this array.
  UUId::Bytes bytes{};
  _digest.getHash(bytes.data());
  return UUId(bytes);
}

} // namespace Tavik
