/*
 * Maps a token to its display name with a plain switch.
 */
#include "Tavik_StreamToken.h"

namespace Tavik::StringHelper {

std::string str(StreamToken token) {
  switch (token) {
  case StreamToken::Bool: return "bool";
  case StreamToken::UInt8: return "uint8";
  case StreamToken::UInt16: return "uint16";
  case StreamToken::UInt32: return "uint32";
  case StreamToken::UInt64: return "uint64";
  case StreamToken::Int8: return "int8";
  case StreamToken::Int16: return "int16";
  case StreamToken::Int32: return "int32";
  case StreamToken::Int64: return "int64";
  case StreamToken::Float: return "float";
  case StreamToken::Double: return "double";
  case StreamToken::UUId: return "uuid";
  case StreamToken::String: return "string";
  case StreamToken::Blob: return "blob";
  default: return "???";
  }
}

} // namespace Tavik::StringHelper
