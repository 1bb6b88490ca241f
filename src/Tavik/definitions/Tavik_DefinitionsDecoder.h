#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <memory>

namespace Tavik {

class Definitions;
class StreamCodecInstancing;

// A registry read from the start of a blob; bytes after the form are not looked at.
namespace DefinitionsDecoder {
std::shared_ptr<Definitions> decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec);
} // namespace DefinitionsDecoder

} // namespace Tavik
