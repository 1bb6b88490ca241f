#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>

namespace Tavik {

class Definitions;
class StreamCodecInstancing;

// The binary form of a registry in one blob of the given codec; decode it
// with the same codec.
namespace DefinitionsEncoder {
Blob encode(const std::shared_ptr<Definitions const> &definitions,
            const std::shared_ptr<StreamCodecInstancing> &codec);
} // namespace DefinitionsEncoder

} // namespace Tavik
