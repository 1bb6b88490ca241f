/*
 * Converts 20-byte ids to and from 40-digit hexadecimal text, and walks their bytes for the hash
 * and the zero test. Writing goes through hexDigits; both readers get digit values from hexValue,
 * but parse takes either case and throws on bad text, while parseLowercase takes lowercase alone
 * and answers false. No state is kept between calls.
 */
#include "Tavik_DigestIdHelper.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobIdErrors.h"

#include <cstring>

namespace Tavik::DigestIdHelper {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

} // namespace

// out needs room for 40 characters: byte 0xa3 at index 1 puts 'a' in out[2] and '3' in out[3].
void hexDigits(const Bytes &bytes, char *out) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0f];
  }
}

std::string hexString(const Bytes &bytes) {
  std::string text(40, '0');
  hexDigits(bytes, text.data());
  return text;
}

Bytes parse(const std::string &component, const std::string &text) {
  return parse(component, text, {BlobIdErrors::notHexString, BlobIdErrors::notHexDigit});
}

Bytes parse(const std::string &component, const std::string &text, const ParseErrors &errors) {
  if (text.size() != 40) {
    throw errors.notHexString(component, text, 40);
  }
  Bytes bytes{};
  for (size_t i = 0; i < 20; ++i) {
    int high = hexValue(text[2 * i]);
    if (high < 0) {
      throw errors.notHexDigit(component, text, 2 * i);
    }
    int low = hexValue(text[2 * i + 1]);
    if (low < 0) {
      // The index counts characters, not bytes: a bad text[7] is met at i = 3 and reported as 7.
      throw errors.notHexDigit(component, text, 2 * i + 1);
    }
    bytes[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return bytes;
}

uint64_t hash(const Bytes &bytes) {
  uint64_t seed = 0;
  for (uint8_t b : bytes) {
    seed = Blob::combine(seed, b);
  }
  return seed;
}

bool parseLowercase(std::string_view text, Bytes &bytes) {
  if (text.size() != 40) {
    return false;
  }
  for (size_t i = 0; i < 20; ++i) {
    const char high = text[2 * i], low = text[2 * i + 1];
    // hexValue alone would let 'A' to 'F' through, so the range is tested first. On false, bytes
    // before the bad pair are already overwritten.
    const bool digits = ((high >= '0' && high <= '9') || (high >= 'a' && high <= 'f')) &&
                        ((low >= '0' && low <= '9') || (low >= 'a' && low <= 'f'));
    if (!digits) {
      return false;
    }
    bytes[i] = static_cast<uint8_t>((hexValue(high) << 4) | hexValue(low));
  }
  return true;
}

bool isZero(const Bytes &bytes) {
  for (uint8_t b : bytes) {
    if (b != 0) {
      return false;
    }
  }
  return true;
}

} // namespace Tavik::DigestIdHelper
