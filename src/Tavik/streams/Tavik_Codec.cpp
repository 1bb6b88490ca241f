/*
 * Maps a codec name to the shared instance of one of the built-in codecs.
 */
#include "Tavik_Codec.h"

#include "Tavik_CodecErrors.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_StreamRawCodec.h"
#include "Tavik_StreamTokenBinaryCodec.h"

namespace Tavik::Codec {

const std::string StreamRaw = "StreamRaw";
const std::string StreamBinary = "StreamBinary";
const std::string StreamTokenBinary = "StreamTokenBinary";

// Compares with literals, not the constants above, so a renamed codec must be changed in both
// places.
std::shared_ptr<StreamCodecInstancing> query(const std::string &name) {
  if (name == "StreamRaw") {
    return StreamRawCodec::Instance();
  }
  if (name == "StreamBinary") {
    return StreamBinaryCodec::Instance();
  }
  if (name == "StreamTokenBinary") {
    return StreamTokenBinaryCodec::Instance();
  }
  return nullptr;
}

// A name in other case, such as "streamraw", finds nothing in query and raises here.
std::shared_ptr<StreamCodecInstancing> check(const std::string &name) {
  auto codec = query(name);
  if (!codec) {
    throw CodecErrors::unknownCodecName("Tavik.Codec", name);
  }
  return codec;
}

} // namespace Tavik::Codec
