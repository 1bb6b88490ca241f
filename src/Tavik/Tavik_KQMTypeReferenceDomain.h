#pragma once

#include <cstdint>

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

} // namespace Tavik
