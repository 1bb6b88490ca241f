#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// The kinds of KQM literal.
enum class KQMLiteralDomain : uint8_t {
  None = 0,
  Boolean = 1,
  Integer = 2,
  Float = 3,
  Double = 4,
  String = 5,
  UUId = 6,
  EnumerationCase = 7,
};

namespace StringHelper {

// The value's name ("None", ...), or "???" for a number outside the
// enumeration. Never raises.
std::string str(KQMLiteralDomain value);

} // namespace StringHelper

} // namespace Tavik
