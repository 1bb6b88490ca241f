#pragma once

#include <cstdint>

namespace Tavik {

// A node of a document tree. For now only its kinds.
class DocumentNode {
public:
  enum class Type : uint8_t {
    Primitive = 0,
    Vec = 1,
    Mat = 2,
    Tuple = 3,
    Optional = 4,
    Vector = 5,
    Set = 6,
    Map = 7,
    MapEntry = 8,
    XArray = 9,
    Any = 10,
    Variant = 11,
    Enumeration = 12,
    Structure = 13,
    Key = 14,
  };
};

} // namespace Tavik
