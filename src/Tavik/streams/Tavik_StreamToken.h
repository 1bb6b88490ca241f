#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// The one-byte kind tag that "StreamTokenBinary" writes before every value.
// Array is the first byte of every numeric array header. Unused (17) is a known
// token that is never written and never expected; 18 and above are unknown.
enum class StreamToken : uint8_t {
  Bool = 0,
  UInt8 = 1,
  UInt16 = 2,
  UInt32 = 3,
  UInt64 = 4,
  Int8 = 5,
  Int16 = 6,
  Int32 = 7,
  Int64 = 8,
  Float = 9,
  Double = 10,
  BlobId = 11,
  CommitId = 12,
  UUId = 13,
  String = 14,
  Blob = 15,
  Array = 16,
  Unused = 17,
};

namespace StringHelper {

// The token's kind name ("bool", "uint8", ..., "uuid", "string", "blob"), or
// "???" for the tokens without a name (blob id, commit id, array, 17) and for
// every unknown byte. Never raises.
std::string str(StreamToken token);

} // namespace StringHelper

} // namespace Tavik
