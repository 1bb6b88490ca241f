/*
 * Has the codec create an encoder, lets TypeWriter fill it with the type, and returns the blob the
 * encoder yields.
 */
#include "Tavik_TypeEncoder.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_TypeWriter.h"

namespace Tavik::TypeEncoder {

Blob encode(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.TypeEncoder", "encode");
  }
  std::shared_ptr<StreamEncoding> encoder = codec->createEncoder();
  TypeWriter::write(type, encoder);
  // Must follow the write, since it ends the encoding.
  return encoder->endEncoding();
}

} // namespace Tavik::TypeEncoder
