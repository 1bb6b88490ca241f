#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ValueOpcode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class Value;

// Rebuilds a document by applying opcodes in order. Every operand is copied
// before it enters the document, so a replayed document never shares a
// mutable object with an opcode. Stateless; runs on the caller's thread.
class ValueProcessor {
public:
  ValueProcessor() = delete;

  // What an opcode whose application raises does to the replay.
  enum class Mode : uint8_t {
    Strict = 0,   // the error propagates; later opcodes are not applied
    Tolerant = 1, // the opcode is skipped
  };

  // document is null while no document exists: opcodes other than
  // Document_Set are skipped then. Changes made by earlier opcodes stay when a
  // later one raises. With applyAll false only XArray_Insert opcodes apply,
  // each leaving its position disabled (the replay of a disabled commit). A
  // path that steps into a set element cannot be changed in place and makes
  // its opcode fail like any other that does not fit the document. A null
  // opcode in the list is refused before anything is applied.
  static void get(Mode mode, bool applyAll, const ValueOpcodes &opcodes, std::shared_ptr<Value> &document);

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
