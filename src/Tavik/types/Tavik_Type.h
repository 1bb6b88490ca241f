#pragma once

#include "Tavik_Cxx20Check.h"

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
  Type(TypeCode typeCode, const UUId &runtimeId, uint32_t depth = 1, uint64_t footprint = SlotBytes)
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
  // Bytes that the default value of the type (Value::create) holds in place:
  // every value counts at least SlotBytes (the slot that holds it); a vec or
  // mat counts its elements at their width; a tuple the sum of its members'
  // and a structure the sum of its fields' (a field's stored default counted
  // as the value it is, ValueDefaults::footprint); a variant its first member's. An
  // optional's default holds nothing and a collection's no item, so each is
  // one slot, as are scalars, strings, blobs, keys and any. Saturating at
  // UINT64_MAX. Computed once by the factories from their members'
  // footprints, so that it costs nothing however the members are shared.
  // Any type may be made, read and written; making its default is what
  // ValueDefaults bounds by it.
  const uint64_t footprint;

  // The depth of a type whose deepest member is memberDepth levels deep;
  // StreamErrors::nestingTooDeep (operation "make") when it passes
  // StreamReadingHelper::MaxDepth.
  static uint32_t nestedDepth(const std::string &component, uint32_t memberDepth);

  // The least footprint of any value.
  static constexpr uint64_t SlotBytes = 16;

  // a + b, saturating at UINT64_MAX; for adding up footprints.
  static uint64_t footprintSum(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
  }
  // count elements of width bytes each, saturating, and at least SlotBytes.
  static uint64_t footprintOf(uint64_t count, uint64_t width) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, width, &bytes))
      return UINT64_MAX;
    return bytes < SlotBytes ? SlotBytes : bytes;
  }

private:
  friend class TypeFactsHelper;
  friend class TypeFormSizeHelper;
  // The sizes of the type's written forms, one per TypeFormSizeHelper::Form,
  // worked out on first use and kept (0 until then). Atomic, so that threads
  // sharing the type may fill them at the same time: they store the same
  // numbers.
  mutable std::atomic<uint64_t> _formSizes[2] = {};
  // What the walks over its values ask of the type (TypeFactsHelper), worked
  // out on first use and kept in one word (0 until then), atomic for the same
  // reason.
  mutable std::atomic<uint64_t> _facts = 0;
};

} // namespace Tavik
