#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>

namespace Tavik {

class Definitions;
class StreamCodecInstancing;
class Type;

namespace TypeDecoder {

// Reads one type from the start of blob; bytes after it are ignored.
std::shared_ptr<Type> decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec,
                             const std::shared_ptr<const Definitions> &definitions);

} // namespace TypeDecoder
} // namespace Tavik
