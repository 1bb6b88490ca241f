#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Tavik {

class StreamCodecInstancing;
class Type;
class Value;

// A sized element type compiled once into flat steps, by which a packed store
// writes an element into its bytes and reads it back in place, without an
// encoder or a decoder: each leaf's kind and offset, and the bytes that the
// codec puts around the leaves (tokens, array headers). A layout is only made
// when its steps give exactly the codec's own encoding of a probe value, so it
// never writes other bytes than the codec would. Immutable, and safe to share
// across threads. A layout keeps no type object alive: it points into the
// type it was made for, which whoever uses the layout keeps alive and hands
// to take; a layout of a scalar or identifier kind points to no type at all.
class ValueElementLayout {
  struct Token {
    explicit Token() = default;
  };

public:
  struct Step;

  // A probe prepared for many comparisons with elements: its own encoding,
  // and per enumeration leaf the case indexes whose name is the probe's.
  struct Match {
    Blob bytes;
    std::vector<std::bitset<256>> cases;
  };

  ValueElementLayout(Token, std::vector<Step> steps, uint64_t size);
  ~ValueElementLayout();
  ValueElementLayout(const ValueElementLayout &) = delete;
  ValueElementLayout &operator=(const ValueElementLayout &) = delete;

  // Null when the element type's encoding under the codec, elementSize bytes,
  // is not one these steps reproduce, or when the type unfolds into more than
  // MaxSteps steps (a record of records that share their parts doubles with
  // each level): its elements then go through the codec's encoder and
  // decoder, which cost what the element itself holds.
  static std::shared_ptr<const ValueElementLayout> make(const std::shared_ptr<Type> &type,
                                                        const std::shared_ptr<StreamCodecInstancing> &codec,
                                                        uint64_t elementSize);

  uint64_t size() const { return _size; }

  // Far above the leaves of any record a schema spells out field by field.
  static constexpr uint64_t MaxSteps = uint64_t(1) << 12;

  // Writes the element's size() bytes at out and answers true when the value
  // is built as the type says (every node of the type's kind, every count as
  // the type's, no null member): such a value holds no container. Answers
  // false for any other value; out is then left undefined.
  bool put(const Value &value, uint8_t *out) const;
  // The offsets in an element of its bools' bytes, in step order.
  const std::vector<uint64_t> &bools() const { return _bools; }
  // True when the codec's reader takes these bytes without an error: every
  // token and array header in place, every enumeration index a case.
  bool valid(const uint8_t *in) const;
  // A new value of the element type from valid bytes, made with the
  // factories that the value reader uses; type is the object the layout was
  // made for, whose parts the value takes.
  std::shared_ptr<Value> take(const uint8_t *in, const std::shared_ptr<Type> &type) const;

  // Prepares a probe value of the element type for matches; false when the
  // probe is not built as the type says, or when one of its nodes has a type
  // of another runtime id (its equal then decides otherwise than the bytes).
  bool prepare(const Value &probe, Match &match) const;
  // Whether the probe's equal holds against the element in the valid bytes:
  // numbers compare by value (-0.0 equals 0.0, a NaN nothing), bools by
  // truth, enumeration cases by name, everything else byte for byte.
  bool matches(const Match &match, const uint8_t *in) const;

private:
  enum class Compare : uint8_t { Bytes, Bool, Floats, Doubles, Case };
  struct Segment {
    uint64_t offset;
    uint64_t length; // bytes, or numbers for Floats and Doubles
    Compare compare;
    std::size_t slot; // a Case's place in Match::cases
  };

  bool _put(std::size_t step, const Value &value, uint8_t *out) const;
  std::shared_ptr<Value> _take(std::size_t step, const uint8_t *in, const std::shared_ptr<Type> &type) const;
  bool _prepare(std::size_t step, const Value &value, Match &match) const;
  // Calls visit(child step, value) for the members or fields of a tuple or
  // structure step, in order, until it answers false.
  template <class Values, class Visit>
  bool _eachChild(std::size_t step, const Values &values, Visit &&visit) const;

  std::vector<Step> _steps;
  uint64_t _size;
  // The element's bytes with every token and header in place and every payload
  // zero; _fixed lists the offsets of the tokens and headers.
  Blob _pattern;
  std::vector<uint64_t> _fixed;
  std::vector<std::size_t> _enumerations;
  std::vector<uint64_t> _bools;
  std::vector<Segment> _segments;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
