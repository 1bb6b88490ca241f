#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>

namespace Tavik {

class Path;
class StreamCodecInstancing;

// A path's binary form in one blob, written by the given codec.
namespace PathEncoder {

Blob encode(const std::shared_ptr<const Path> &path, const std::shared_ptr<StreamCodecInstancing> &codec);

} // namespace PathEncoder
} // namespace Tavik
