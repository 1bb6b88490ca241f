/*
 * Puts the ::SHA3 digest behind Hashing for four output widths. The width is kept twice, as the
 * setting of _digest and as _bits, from which the name and sizes are derived; digest rebuilds the
 * raw bytes from the hexadecimal text.
 */
#include "Tavik_HashSHA3.h"

#include "Tavik_GeneralErrors.h"

#include <string>

namespace Tavik {

namespace {

// Built on first use, so that errors raised during static initialisation of
// other files still find them.
const std::string &component() {
  static const std::string text = "Tavik.HashSHA3";
  return text;
}

const std::string &source() {
  static const std::string text = "src/Tavik/Tavik_HashSHA3";
  return text;
}

::SHA3::Bits digestBits(HashSHA3::Bits bits) {
  // Bits256 has no case of its own: it shares the default with values outside the enumerators.
  switch (bits) {
  case HashSHA3::Bits224: return ::SHA3::Bits224;
  case HashSHA3::Bits384: return ::SHA3::Bits384;
  case HashSHA3::Bits512: return ::SHA3::Bits512;
  default: return ::SHA3::Bits256;
  }
}

// The caller must pass a hexadecimal digit: whatever is not 0-9 or a-f is taken as A-F unchecked.
// 'b' gives 11.
int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return c - 'A' + 10;
}

} // namespace

HashSHA3::HashSHA3(Token, Bits bits) : _digest(digestBits(bits)), _bits(bits) {}

std::shared_ptr<HashSHA3> HashSHA3::make(Bits bits) { return std::make_shared<HashSHA3>(Token{}, bits); }

std::string HashSHA3::hash(const void *data, std::size_t size, Bits bits) {
  ::SHA3 oneShot(digestBits(bits));
  return oneShot(data, size);
}

void HashSHA3::update(const void *data, std::size_t size) { _digest.add(data, size); }

void HashSHA3::reset() { _digest.reset(); }

std::string HashSHA3::name() const {
  switch (_bits) {
  case Bits224: return "sha3_224";
  case Bits256: return "sha3_256";
  case Bits384: return "sha3_384";
  case Bits512: return "sha3_512";
  }
  throw GeneralErrors::assertion(component(), "false", source(), __LINE__);
}

std::size_t HashSHA3::digestSize() const { return _bits / 8; }

std::size_t HashSHA3::blockSize() const {
  // The sponge's rate: 200 state bytes less twice the digest size, so 256 bits give 200 - 64 =
  // 136.
  switch (_bits) {
  case Bits224: return 144;
  case Bits256: return 136;
  case Bits384: return 104;
  case Bits512: return 72;
  }
  throw GeneralErrors::assertion(component(), "false", source(), __LINE__);
}

Blob HashSHA3::digest() const {
  const std::string hex = _digest.getHash();
  // Four bits per digit: 256 needs 64 digits. A width of 300 would expect 75 but get the 64 of
  // SHA3-256, and raises.
  if (!(hex.size() == static_cast<std::size_t>(_bits / 4))) {
    throw GeneralErrors::assertion(component(), "hex.size() == static_cast<std::size_t>(_bits / 4)", source(),
                                   __LINE__);
  }
  Blob out;
  out.reserve(_bits / 8);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    // The first digit of a pair is the high half: "3f" gives 3 << 4 | 15 = 63.
    out.push_back(static_cast<uint8_t>(hexValue(hex[i]) << 4 | hexValue(hex[i + 1])));
  }
  return out;
}

std::string HashSHA3::hexDigest() const { return _digest.getHash(); }

} // namespace Tavik
