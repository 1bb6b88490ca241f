/*
 * Puts the ::SHA256 digest behind Hashing: update feeds the running _digest that digest and
 * hexDigest read, and hash computes on a separate object of its own.
 */
#include "Tavik_HashSHA256.h"

namespace Tavik {

HashSHA256::HashSHA256(Token) {}

std::shared_ptr<HashSHA256> HashSHA256::make() { return std::make_shared<HashSHA256>(Token{}); }

std::string HashSHA256::hash(const void *data, std::size_t size) {
  ::SHA256 oneShot;
  return oneShot(data, size);
}

void HashSHA256::update(const void *data, std::size_t size) { _digest.add(data, size); }

void HashSHA256::reset() { _digest.reset(); }

std::string HashSHA256::name() const { return "sha256"; }

std::size_t HashSHA256::digestSize() const { return 32; }

std::size_t HashSHA256::blockSize() const { return 64; }

Blob HashSHA256::digest() const {
  // getHash writes 32 bytes through the pointer, so the blob needs its full size first.
  Blob out(digestSize());
  _digest.getHash(out.data());
  return out;
}

std::string HashSHA256::hexDigest() const { return _digest.getHash(); }

} // namespace Tavik
