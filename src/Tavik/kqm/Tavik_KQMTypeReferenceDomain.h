#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <string>

namespace Tavik {

// What a KQM type reference names.
enum class KQMTypeReferenceDomain : uint8_t {
  Any = 0,
  Primitive = 1,
  Concept = 2,
  Club = 3,
  AnyConcept = 4,
  Enumeration = 5,
  Structure = 6,
};

namespace StringHelper {

// The value's name ("Any", ...), or "???" for a number outside the
// enumeration. Never raises.
std::string str(KQMTypeReferenceDomain value);

} // namespace StringHelper

} // namespace Tavik
