#pragma once

#include "Tavik_NameSpace.h"
#include "Tavik_TypeCode.h"
#include "Tavik_UUId.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Tavik {

// Abstract base of every type object. A type is immutable once built (a club's
// member set is the one exception, and it touches neither the id nor the
// texts), so any number of threads may read it. Types have no equality of
// their own: they are compared by type code and runtime id.
class Type {
public:
  Type(TypeCode typeCode, const UUId &runtimeId, uint32_t depth = 1, uint64_t footprint = 1)
      : typeCode(typeCode), runtimeId(runtimeId), depth(depth), footprint(footprint) {}
  virtual ~Type();

  Type(const Type &) = delete;
  Type &operator=(const Type &) = delete;

  // The text with every named type qualified as seen from outside all namespaces.
  virtual std::string representation() const = 0;
  // The same text as written inside nameSpace, where its own names stand bare.
  virtual std::string representationIn(const NameSpace &nameSpace) const = 0;
  virtual std::string description() const = 0;
  virtual std::string descriptionIn(const NameSpace &nameSpace) const = 0;

  const TypeCode typeCode;
  // Derived from the content, so equal content gives equal ids in every process.
  const UUId runtimeId;
  // Levels of nesting as the type reader counts them: 1 for a type without
  // member types (user types travel by runtime id), else one more than its
  // deepest member. The factories refuse a type deeper than
  // StreamReadingHelper::MaxDepth, so that every type in memory can be
  // written and read back, and every walk over one stays that shallow.
  const uint32_t depth;
  // Elements one value of the type holds in place, outside the items of its
  // collections: 1 for a scalar, string, blob, key, any or collection (whose
  // items count as values of the element type in their own right), size for
  // a vec, columns x rows for a mat, the sum of the members for a tuple and of
  // the field types for a structure, the element's for an optional and the
  // largest member's for a variant; saturating at UINT64_MAX. Computed once by
  // the factories from their members' footprints, so that it costs nothing
  // however the members are shared. The factories take any footprint; the
  // readers of types from outside refuse one past TypeReader::MaxDimension.
  const uint64_t footprint;

  // The depth of a type whose deepest member is memberDepth levels deep;
  // StreamErrors::nestingTooDeep (operation "make") when it passes
  // StreamReadingHelper::MaxDepth.
  static uint32_t nestedDepth(const std::string &component, uint32_t memberDepth);

  // a + b, saturating at UINT64_MAX; for adding up footprints.
  static uint64_t footprintSum(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
  }

private:
  friend class TypeFormSizeHelper;
  // The sizes of the type's written forms, one per TypeFormSizeHelper::Form,
  // worked out on first use and kept (0 until then). Atomic, so that threads
  // sharing the type may fill them at the same time: they store the same
  // numbers.
  mutable std::atomic<uint64_t> _formSizes[2] = {};
};

} // namespace Tavik
