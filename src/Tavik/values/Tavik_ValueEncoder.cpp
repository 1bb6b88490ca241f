/*
 * Turns a value into one blob by letting the value writer drive an encoder that the given codec
 * creates.
 */
#include "Tavik_ValueEncoder.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_ValueWriter.h"

namespace Tavik {

Blob ValueEncoder::encode(const std::shared_ptr<const Value> &value,
                          const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueEncoder", "encode");
  }
  std::shared_ptr<StreamEncoding> encoder = codec->createEncoder();
  // The size is estimated with a sizer from the same codec, ahead of the writes it makes room for.
  encoder->reserve(ValueWriter::estimateSize(value, encoder->codecName(), codec->createSizer()));
  ValueWriter::write(value, encoder);
  return encoder->endEncoding();
}

} // namespace Tavik
