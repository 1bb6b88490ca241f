#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_ValueOpcode.h"

#include <memory>

namespace Tavik {

class StreamCodecInstancing;

// An opcode list's binary form in one blob, written by the given codec.
namespace ValueOpcodeEncoder {

Blob encode(const ValueOpcodes &opcodes, const std::shared_ptr<StreamCodecInstancing> &codec);

} // namespace ValueOpcodeEncoder
} // namespace Tavik
