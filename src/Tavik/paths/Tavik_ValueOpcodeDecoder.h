#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_ValueOpcode.h"

#include <memory>

namespace Tavik {

class Definitions;
class StreamCodecInstancing;

// An opcode list read from the start of a blob with the codec that wrote it
// (see ValueOpcodeReader). Bytes after the last opcode are ignored.
namespace ValueOpcodeDecoder {

ValueOpcodes decode(const Blob &blob, const std::shared_ptr<StreamCodecInstancing> &codec,
                    const std::shared_ptr<const Definitions> &definitions);

} // namespace ValueOpcodeDecoder
} // namespace Tavik
