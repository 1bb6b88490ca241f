#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueProcessorTrace.h"

#include <memory>
#include <string>

namespace Tavik {

class Value;

// Replay in Tolerant mode that records every opcode it applies: a standard
// exception becomes a failed step and replay goes on. Opcodes that replay
// skips (no document yet, a disabled position, an unknown kind) leave no
// step. Same documents as ValueProcessor::get in Tolerant mode with applyAll
// equal to the trace's enabled.
class ValueProcessorTraced {
public:
  ValueProcessorTraced() = delete;

  static void get(const std::shared_ptr<ValueProcessorTrace> &trace, const ValueOpcodes &opcodes,
                  std::shared_ptr<Value> &document);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
