#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// The kinds of value opcode.
enum class ValueOpcodeType : uint8_t {
  Document_Set = 0,
  Document_Update = 1,
  Set_Union = 2,
  Set_Subtract = 3,
  Map_Union = 4,
  Map_Subtract = 5,
  Map_Update = 6,
  XArray_Insert = 7,
  XArray_Update = 8,
  XArray_Remove = 9,
};

namespace StringHelper {

// The value's name ("Document_Set", ...), or "???" for a number outside the
// enumeration. Never raises.
std::string str(ValueOpcodeType value);

} // namespace StringHelper

} // namespace Tavik
