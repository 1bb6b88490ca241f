#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ValueOpcode.h"

#include <memory>

namespace Tavik {

class StreamWriting;

// The binary form of an opcode list: a UInt64 count, then per opcode its type
// as UInt8, the three key ids and the kind's payload (a value always after
// its own type). Byte-stable: commit ids are digests over it.
namespace ValueOpcodeWriter {

void write(const ValueOpcodes &opcodes, const std::shared_ptr<StreamWriting> &stream);

} // namespace ValueOpcodeWriter
} // namespace Tavik
