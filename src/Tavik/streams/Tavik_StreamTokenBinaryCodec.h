#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamCodecInstancing.h"

#include <memory>
#include <string>

namespace Tavik {

// The "StreamTokenBinary" codec: a stateless process-wide object.
//
// Byte layout: every value is one StreamToken byte that names its kind,
// followed by exactly the "StreamBinary" bytes of the value
// (Tavik_StreamBinaryCodec.h), so a string or blob length carries no token of
// its own. The token numbering:
//    0 bool     1 uint8    2 uint16   3 uint32   4 uint64   5 int8
//    6 int16    7 int32    8 int64    9 float   10 double  11 blob id
//   12 commit id           13 uuid   14 string  15 blob    16 array
//   17 never written nor expected; 18 to 255 are unknown tokens.
// A numeric array (uint8 to double) is the header: token 16, the element's
// token (1 to 10), token 4 and the element count as a little-endian UInt64;
// then the elements in their "StreamBinary" width with no token per element,
// 11 bytes more than "StreamBinary". For example writeUInt16(258) gives
// 02 02 01, and writeUInt8s of 7 and 9 gives 10 01 04 02 00 00 00 00 00 00 00
// 07 09. Readers check each token against the kind asked for and the stored
// count against the count the caller knows.
class StreamTokenBinaryCodec : public StreamCodecInstancing {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamTokenBinaryCodec(Token) {}
  ~StreamTokenBinaryCodec() override = default;

  static std::shared_ptr<StreamTokenBinaryCodec> Instance();

  std::string name() const override;
  std::shared_ptr<StreamEncoding> createEncoder() const override;
  std::shared_ptr<StreamDecoding> createDecoder(const Blob &blob) const override;
  std::shared_ptr<StreamSizing> createSizer() const override;
};

} // namespace Tavik
