#pragma once

#include "Tavik_Cxx20Check.h"

#include <memory>
#include <string>

namespace Tavik {

class BlobEncoderLayout;
class BlobLayout;
class StreamBinaryEncoder;
class Value;
class ValueBlob;

// Writes elements of one blob layout into a new blob: the elements one after
// the other, the scalars of an element next to each other, each scalar in the
// fixed-width little-endian "StreamBinary" form, with no count, header or
// padding; what a BlobView of the same layout reads back. Open until
// endEncoding, which hands the bytes over; every later call raises
// StreamErrors::isEnded naming the refused stream operation. One thread at a
// time.
class BlobEncoder {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobEncoder(Token, std::shared_ptr<BlobEncoderLayout> encoderLayout,
              std::shared_ptr<StreamBinaryEncoder> encoder);

  // Raises what BlobEncoderLayout::make raises.
  static std::shared_ptr<BlobEncoder> make(const BlobLayout &layout);

  const std::shared_ptr<BlobEncoderLayout> &encoderLayout() const { return _encoderLayout; }

  // Appends one element: exactly the layout's byteCount() bytes. A value of
  // another type than encoderLayout()->type() raises the TypeErrors error of
  // checkType (component "Tavik.BlobEncoder", operation "write") and writes
  // nothing; a null value raises ContainerErrors::unexpectedNullValue.
  void write(const std::shared_ptr<Value const> &value);

  // The bytes written so far, moved (not copied) into a new blob value.
  std::shared_ptr<ValueBlob> endEncoding();

private:
  std::shared_ptr<BlobEncoderLayout> _encoderLayout;
  std::shared_ptr<StreamBinaryEncoder> _encoder;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
