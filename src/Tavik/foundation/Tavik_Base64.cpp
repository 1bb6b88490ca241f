/*
 * Turns bytes into base64 text and back, three bytes to four characters at a time. encode picks
 * its digits from a fixed string; decode uses the inverse table, built at compile time, which maps
 * each byte value to a 6-bit digit or to one of two markers. decode checks the length first, then
 * ends at the first padding or bad character it meets.
 */
#include "Tavik_Base64.h"
#include "Tavik_Base64Errors.h"

#include <array>

namespace Tavik {

const std::string Base64::Component = "Tavik.Base64";

const char Base64::kEncodeLookup[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Both markers lie above 63, so neither can be mistaken for a digit.
constexpr uint8_t Invalid = 0xff;
constexpr uint8_t Padding = 0xfe;

constexpr std::array<uint8_t, 256> makeDecodeLookup() {
  std::array<uint8_t, 256> table{};
  for (auto &v : table) {
    v = Invalid;
  }
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint8_t i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = i;
  }
  table['='] = Padding;
  return table;
}

constexpr std::array<uint8_t, 256> kDecodeLookup = makeDecodeLookup();

} // namespace

std::string Base64::encode(const Blob &blob) {
  const size_t n = blob.size();
  std::string text;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint8_t b0 = blob[i], b1 = blob[i + 1], b2 = blob[i + 2];
    text += kEncodeLookup[b0 >> 2];
    text += kEncodeLookup[((b0 & 3) << 4) | (b1 >> 4)];
    text += kEncodeLookup[((b1 & 15) << 2) | (b2 >> 6)];
    text += kEncodeLookup[b2 & 63];
  }
  if (n - i == 1) {
    uint8_t b0 = blob[i];
    text += kEncodeLookup[b0 >> 2];
    text += kEncodeLookup[(b0 & 3) << 4];
    text += "==";
  } else if (n - i == 2) {
    // For the bytes 77 and 97 the digits are 19, 22 and 4, so the text is "TWE=".
    uint8_t b0 = blob[i], b1 = blob[i + 1];
    text += kEncodeLookup[b0 >> 2];
    text += kEncodeLookup[((b0 & 3) << 4) | (b1 >> 4)];
    text += kEncodeLookup[(b1 & 15) << 2];
    text += '=';
  }
  return text;
}

Blob Base64::decode(const std::string &text) {
  const size_t n = text.size();
  if (n % 4 != 0) {
    throw Base64Errors::decoderError(Component, "Invalid base64 length!");
  }
  Blob blob;
  if (n == 0) {
    return blob;
  }
  size_t size = n / 4 * 3;
  size -= text[n - 1] == '=' ? 1 : 0;
  size -= text[n - 2] == '=' ? 1 : 0;
  blob.reserve(size);

  for (size_t group = 0; group < n; group += 4) {
    uint8_t v[4];
    for (size_t k = 0; k < 4; ++k) {
      const size_t position = group + k;
      // Without the cast, a byte above 127 would give an out-of-range index where char is signed.
      uint8_t value = kDecodeLookup[static_cast<unsigned char>(text[position])];
      if (value == Padding) {
        // The length is a multiple of 4, so here k is 2 and v[0] and v[1] are already filled.
        if (position == n - 2) {
          blob.push_back(static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)));
          return blob;
        }
        if (position == n - 1) {
          blob.push_back(static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)));
          blob.push_back(static_cast<uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)));
          return blob;
        }
        throw Base64Errors::decoderError(Component, "Invalid padding in base64!");
      }
      if (value == Invalid) {
        throw Base64Errors::decoderError(Component, "Invalid character in base64!");
      }
      v[k] = value;
    }
    blob.push_back(static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)));
    blob.push_back(static_cast<uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)));
    blob.push_back(static_cast<uint8_t>(((v[2] & 3) << 6) | v[3]));
  }
  return blob;
}

} // namespace Tavik
