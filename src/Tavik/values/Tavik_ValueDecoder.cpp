/*
 * Opens a decoder over a blob with the codec given and has ValueReader build the one value that
 * the type describes, with the definitions, size packing and key reading passed on unchanged.
 */
#include "Tavik_ValueDecoder.h"

#include "Tavik_ContainerErrors.h"
#include "Tavik_StreamCodecInstancing.h"
#include "Tavik_ValueReader.h"

namespace Tavik {

std::shared_ptr<Value> ValueDecoder::decode(const Blob &blob,
                                            const std::shared_ptr<StreamCodecInstancing> &codec,
                                            const std::shared_ptr<Type> &type,
                                            const std::shared_ptr<const Definitions> &definitions,
                                            bool packSized, ValueReader::KeyReading keys) {
  // Tested first, because the next step calls through the pointer.
  if (!codec) {
    throw ContainerErrors::unexpectedNullValue("Tavik.ValueDecoder", "decode");
  }
  std::shared_ptr<StreamDecoding> decoder = codec->createDecoder(blob);
  return ValueReader::read(type, decoder, definitions, packSized, keys);
}

} // namespace Tavik
