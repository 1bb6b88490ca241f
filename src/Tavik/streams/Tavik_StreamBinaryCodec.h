#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamCodecInstancing.h"

#include <memory>
#include <string>

namespace Tavik {

// The "StreamBinary" codec: a stateless process-wide object.
//
// Byte layout, value by value, each field directly after the previous one
// (no tag, no padding, no count before arrays, no header or trailer):
//   Bool              1 byte: 1 for true, 0 for false (readers take any other
//                     byte as true)
//   UInt8, Int8       1 byte (Int8 in two's complement)
//   UInt16, Int16     2 bytes, little-endian
//   UInt32, Int32     4 bytes, little-endian
//   UInt64, Int64     8 bytes, little-endian
//   Float, Double     the 4 or 8 bytes of the IEEE 754 bits, little-endian
//   BlobId, CommitId  the id's 20 bytes in their own order
//   UUId              the id's 16 bytes in their own order
//   String            n as a UInt64, then n bytes, where n counts the bytes
//                     before the string's first NUL (the rest is not written)
//   Blob              its size n as a UInt64, then its n bytes
//   Array             the elements one after the other, each as its single
//                     value, with no count: the reader must know it
// Little-endian is the memory order of the hosts served: numbers go out as
// they lie in memory, unless the encoder, decoder, reader, writer or stream
// hasher was built with its swap flag set (the factories never set it), which
// reverses every 2-, 4- and 8-byte number, lengths included. Identifiers and
// the bytes of strings and blobs are never reordered.
class StreamBinaryCodec : public StreamCodecInstancing {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamBinaryCodec(Token) {}
  ~StreamBinaryCodec() override = default;

  static std::shared_ptr<StreamBinaryCodec> Instance();

  std::string name() const override;
  std::shared_ptr<StreamEncoding> createEncoder() const override;
  std::shared_ptr<StreamDecoding> createDecoder(const Blob &blob) const override;
  std::shared_ptr<StreamSizing> createSizer() const override;
};

} // namespace Tavik
