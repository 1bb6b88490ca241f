#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace Tavik {

class Type;
class Value;

// The values that take no byte in the binary value form (void, tuple<>, an
// empty vec or mat, and the tuples and structures made of them), counted as
// the value reader pays for them out of the budget of its read
// (StreamReadScope), so that the value writer can tally them the same way
// (StreamWriteScope). Types are worked out once per object, parts first, with
// explicit stacks; a value is walked with one too. One object per read or
// write; the types and values passed in must outlive it.
class ValueZeroSize {
public:
  struct Free {
    // The values of no byte that one value of the type makes whatever its
    // bytes: its members, fields, an optional's content, the largest of a
    // variant's alternatives, and itself if it takes no byte.
    uint64_t values;
    bool takesNoByte;
  };

  Free freeOf(const std::shared_ptr<Type> &type);

  // What a read of value as its own type pays: freeOf its type, and, inside
  // it, every count of a vector, set, map or position array times freeOf its
  // item type, and freeOf the type of every value an any box holds.
  uint64_t tally(const Value &value);

private:
  // Whether a value of the type can hold anything that tally counts beyond
  // freeOf the type (a container whose items make values of no byte, an any
  // box, or such a value inside): when not, its value is not walked.
  bool holdsCounts(const std::shared_ptr<Type> &type);
  // holdsCounts of a small type, without a memo; nothing when the type is
  // deeper or larger than the quick walk takes.
  std::optional<bool> quickHolds(const Type &type, unsigned depth, unsigned &nodes);
  // Whether the items of a container make values of no byte.
  bool itemsCount(const Type &container);

  std::unordered_map<const Type *, Free> _free;
  std::unordered_map<const Type *, bool> _holds;
};

} // namespace Tavik
