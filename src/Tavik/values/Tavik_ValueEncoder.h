#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>

namespace Tavik {

class StreamCodecInstancing;
class Value;

// A value's binary form in one blob, written by the given codec.
namespace ValueEncoder {

Blob encode(const std::shared_ptr<const Value> &value, const std::shared_ptr<StreamCodecInstancing> &codec);

} // namespace ValueEncoder
} // namespace Tavik
