/*
 * Puts the ::CRC32 digest behind Hashing: update feeds one running _digest, which digest and
 * hexDigest both read, while the static hash works on an object of its own.
 */
#include "Tavik_HashCRC32.h"

namespace Tavik {

HashCRC32::HashCRC32(Token) {}

std::shared_ptr<HashCRC32> HashCRC32::make() { return std::make_shared<HashCRC32>(Token{}); }

std::string HashCRC32::hash(const void *data, std::size_t size) {
  ::CRC32 oneShot;
  return oneShot(data, size);
}

void HashCRC32::update(const void *data, std::size_t size) { _digest.add(data, size); }

void HashCRC32::reset() { _digest.reset(); }

std::string HashCRC32::name() const { return "crc32"; }

std::size_t HashCRC32::digestSize() const { return 4; }

std::size_t HashCRC32::blockSize() const { return 1; }

Blob HashCRC32::digest() const {
  // Sized before the call, since getHash gets a bare pointer without a length.
  Blob out(digestSize());
  _digest.getHash(out.data());
  return out;
}

std::string HashCRC32::hexDigest() const { return _digest.getHash(); }

} // namespace Tavik
