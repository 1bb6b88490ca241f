#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <string>

namespace Tavik {

// Base64 of RFC 4648, section 4: standard alphabet, "=" padding, no line
// breaks or blanks, in either direction.
class Base64 {
public:
  static const char kEncodeLookup[65];

  static std::string encode(const Blob &blob);
  // Raises Base64Errors::decoderError for a length that is not a multiple of
  // 4, misplaced padding or a character outside the alphabet; the first
  // offending character decides. Bits that padding leaves over are dropped.
  static Blob decode(const std::string &text);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
