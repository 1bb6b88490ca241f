#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamCodecInstancing.h"

#include <memory>
#include <string>

namespace Tavik {

// The registry of the three built-in codecs, by exact, case-sensitive name.
namespace Codec {

extern const std::string StreamRaw;         // "StreamRaw"
extern const std::string StreamBinary;      // "StreamBinary"
extern const std::string StreamTokenBinary; // "StreamTokenBinary"

// The codec of that name, or an empty pointer.
std::shared_ptr<StreamCodecInstancing> query(const std::string &name);
// The codec of that name; raises CodecErrors::unknownCodecName (component "Tavik.Codec").
std::shared_ptr<StreamCodecInstancing> check(const std::string &name);

} // namespace Codec
} // namespace Tavik
