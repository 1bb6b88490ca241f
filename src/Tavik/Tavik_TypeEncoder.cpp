/*
 * Writes a type through a fresh encoder of the given codec and returns the finished bytes; a null
 * codec raises a panic before anything is created.
 */
#include "Tavik_TypeEncoder.h"

#include "Tavik_PanicErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_TypeWriter.h"

namespace Tavik::TypeEncoder {

Blob encode(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamCodecInstancing> &codec) {
  if (!codec) {
    throw PanicErrors::panic("Tavik.TypeEncoder", "encode", "no codec to encode with");
  }
  std::shared_ptr<StreamEncoding> encoder = codec->createEncoder();
  TypeWriter::write(type, encoder);
  return encoder->endEncoding();
}

} // namespace Tavik::TypeEncoder
