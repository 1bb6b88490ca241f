#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>

namespace Tavik {

class Type;

// What the walks over values and packed stores ask of a type, worked out
// once per type object and kept in it. Structures and in-memory types share
// their members (struct S_i { S_{i-1} l; S_{i-1} r; } level after level), so
// a walk that asked each member along every path would take 2^d steps for d
// levels of a few objects each; here each distinct object is looked at once,
// members first, with an explicit stack (a chain of structures is as long as
// the registry), and the answers are kept in one atomic word of the type, so
// that threads sharing it may fill it at the same time: they store the same
// bits. Every answer is a pure function of the type.
class TypeFactsHelper {
public:
  TypeFactsHelper() = delete;

  // Whether a value of the type can hold a blob id: blob_id and any, and
  // every optional, vector, set, map, xarray, tuple, variant and structure
  // with such a member type. Keys, vec and mat never do.
  static bool holdsBlobId(const Type &type);
  // Whether the type encodes to a fixed number of bytes under every codec:
  // bool, the numeric kinds, the identifiers, vec, mat and enumerations, and
  // tuples and structures whose members all are.
  static bool isSized(const Type &type);
  // Whether a bool stands in the type itself or in a member of its tuples
  // and structures, at any depth.
  static bool holdsBool(const Type &type);
  // Whether the type is a set or a map, or holds one through the members of
  // its tuples, variants and structures and the elements of its xarrays.
  static bool usesSetOrMap(const Type &type);
  // The levels that a value of the type spans through its tuples and
  // structures: 1 for any other kind, one more than the deepest member for a
  // tuple or structure, and 2 for one without members (it stands for a
  // level it could enter). Saturates at MaxLevels.
  static uint32_t sizedLevels(const Type &type);
  // The nodes of the type unfolded through its tuples and structures: 1 for
  // any other kind, one more than the sum of its members' for a tuple or
  // structure. Saturates at MaxNodes.
  static uint32_t unfoldedNodes(const Type &type);

  // Works the facts out now, from those of the members, which are known by
  // then when they were made the same way: the factories of the types that
  // hold others call it, so that no walk over a type is left for its first
  // use (as depth and footprint are given by the factories).
  static void settle(const Type &type);

  static constexpr uint32_t MaxLevels = 0xffff;
  static constexpr uint32_t MaxNodes = 0xffffffff;

private:
  // The word of facts, worked out when not yet known.
  static uint64_t facts(const Type &type);
};

} // namespace Tavik
