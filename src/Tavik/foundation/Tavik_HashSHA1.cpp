/*
 * Puts the ::SHA1 digest behind Hashing: update feeds the running _digest that digest and
 * hexDigest read, and hash leaves every existing hasher untouched.
 */
#include "Tavik_HashSHA1.h"

namespace Tavik {

HashSHA1::HashSHA1(Token) {}

std::shared_ptr<HashSHA1> HashSHA1::make() { return std::make_shared<HashSHA1>(Token{}); }

std::string HashSHA1::hash(const void *data, std::size_t size) {
  ::SHA1 oneShot;
  return oneShot(data, size);
}

void HashSHA1::update(const void *data, std::size_t size) { _digest.add(data, size); }

void HashSHA1::reset() { _digest.reset(); }

std::string HashSHA1::name() const { return "sha1"; }

std::size_t HashSHA1::digestSize() const { return 20; }

std::size_t HashSHA1::blockSize() const { return 64; }

Blob HashSHA1::digest() const {
  // getHash writes 20 bytes through the pointer, so the blob needs its full size first.
  Blob out(digestSize());
  _digest.getHash(out.data());
  return out;
}

std::string HashSHA1::hexDigest() const { return _digest.getHash(); }

} // namespace Tavik
