#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// The kinds of path component. The numbers are part of the path binary form
// and of the identity of document nodes.
enum class PathComponentType : uint32_t {
  Unwrap = 0,
  Index = 1,
  Key = 2,
  Position = 3,
  Field = 4,
  Entry = 5,
  Element = 6,
};

namespace StringHelper {

// The value's name ("Unwrap", ...), or "???" for a number outside the
// enumeration. Never raises.
std::string str(PathComponentType value);

} // namespace StringHelper

} // namespace Tavik
