#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>

namespace Tavik {

class StreamCodecInstancing;
class Type;

namespace TypeEncoder {

// One type in the binary type form, in a new blob of the codec.
Blob encode(const std::shared_ptr<Type> &type, const std::shared_ptr<StreamCodecInstancing> &codec);

} // namespace TypeEncoder
} // namespace Tavik
