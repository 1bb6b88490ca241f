/*
 * Decodes a type from a blob: the codec supplies a decoder over the bytes, and TypeReader builds
 * the type from it.
 */
#include "Tavik_TypeDecoder.h"

#include "Tavik_PanicErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_TypeReader.h"

namespace Tavik::TypeDecoder {

std::shared_ptr<Type> decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec,
                             const std::shared_ptr<const Definitions> &definitions) {
  if (!codec) {
    throw PanicErrors::panic("Tavik.TypeDecoder", "decode", "no codec to decode with");
  }
  std::shared_ptr<StreamDecoding> decoder = codec->createDecoder(blob);
  // Bytes left over after the type are not checked for here.
  return TypeReader::read(decoder, definitions);
}

} // namespace Tavik::TypeDecoder
