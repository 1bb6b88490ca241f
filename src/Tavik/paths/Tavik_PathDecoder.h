#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>

namespace Tavik {

class Definitions;
class Path;
class StreamCodecInstancing;

// A path read from the start of a blob with the codec that wrote it (see
// PathReader). Bytes after the path are not examined.
namespace PathDecoder {

std::shared_ptr<Path> decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec,
                             const std::shared_ptr<const Definitions> &definitions);

} // namespace PathDecoder
} // namespace Tavik
