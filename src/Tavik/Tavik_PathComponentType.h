#pragma once

#include <cstdint>

namespace Tavik {

// The kinds of path component.
enum class PathComponentType : uint8_t {
  Unwrap = 0,
  Index = 1,
  Key = 2,
  Position = 3,
  Field = 4,
  Entry = 5,
  Element = 6,
};

} // namespace Tavik
