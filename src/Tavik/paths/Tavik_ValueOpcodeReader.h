#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ValueOpcode.h"

#include <memory>
#include <string>

namespace Tavik {

class Definitions;
class StreamReading;

// Reads an opcode list in the form of ValueOpcodeWriter. The bytes come from
// outside: room is reserved only for as many opcodes as the rest of the
// stream can hold, paths and values are read with their readers' bounds, all
// in one read of the stream (StreamReadScope) whose budget of values that take
// no byte they share, and a type byte outside 0 to 9 raises PanicErrors::unhandledOpcodeType
// (component "Tavik.ValueOpcodeReader", operation "readOpcode"). A failure
// returns nothing of what was read.
namespace ValueOpcodeReader {

// The component that its errors name.
extern const std::string Component;

// definitions resolves every user type the opcodes' types and values name.
ValueOpcodes read(const std::shared_ptr<StreamReading> &stream,
                  const std::shared_ptr<const Definitions> &definitions);

} // namespace ValueOpcodeReader
} // namespace Tavik
