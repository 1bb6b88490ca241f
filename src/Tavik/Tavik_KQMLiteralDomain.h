#pragma once

#include <cstdint>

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

} // namespace Tavik
