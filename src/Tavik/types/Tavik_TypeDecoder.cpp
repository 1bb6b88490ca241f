/*
 * Has the codec open a decoder on the blob, then lets TypeReader read a type from it against the
 * given definitions.
 */
#include "Tavik_TypeDecoder.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_TypeReader.h"

namespace Tavik::TypeDecoder {

std::shared_ptr<Type> decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec,
                             const std::shared_ptr<const Definitions> &definitions) {
  // The codec is dereferenced next, so null stops here.
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.TypeDecoder", "decode");
  }
  std::shared_ptr<StreamDecoding> decoder = codec->createDecoder(blob);
  return TypeReader::read(decoder, definitions);
}

} // namespace Tavik::TypeDecoder
