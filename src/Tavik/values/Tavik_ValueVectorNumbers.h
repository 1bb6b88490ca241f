#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_TypeCode.h"
#include "Tavik_ValueScalar.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tavik {

// The number value class of a plain number type N (uint8_t ... double).
template <class N> struct NumberValue;
#define TAVIK_NUMBER_VALUE(Number, Class, Code)                                                              \
  template <> struct NumberValue<Number> {                                                                   \
    using Type = Class;                                                                                      \
    static constexpr TypeCode code = TypeCode::Code;                                                         \
  };
TAVIK_NUMBER_VALUE(uint8_t, ValueUInt8, UInt8)
TAVIK_NUMBER_VALUE(uint16_t, ValueUInt16, UInt16)
TAVIK_NUMBER_VALUE(uint32_t, ValueUInt32, UInt32)
TAVIK_NUMBER_VALUE(uint64_t, ValueUInt64, UInt64)
TAVIK_NUMBER_VALUE(int8_t, ValueInt8, Int8)
TAVIK_NUMBER_VALUE(int16_t, ValueInt16, Int16)
TAVIK_NUMBER_VALUE(int32_t, ValueInt32, Int32)
TAVIK_NUMBER_VALUE(int64_t, ValueInt64, Int64)
TAVIK_NUMBER_VALUE(float, ValueFloat, Float)
TAVIK_NUMBER_VALUE(double, ValueDouble, Double)
#undef TAVIK_NUMBER_VALUE

// The elements of a plain vector of a numeric kind kept as their numbers, in
// host order, in place of one value object each: what a vector made from a
// buffer holds. It answers as the list of those element values would:
//  - at(i) makes the element value when it is asked for, one at a time; the
//    vector holds no object for it;
//  - an element's identity (which decides equal between a NaN and itself) is
//    kept without an object: the elements of a copy, of an extension or of a
//    swap are the same elements as those they came from, so a NaN element
//    equals itself in the copy, and an element value handed out for a NaN
//    is that element for as long as anyone holds it;
//  - a value put in (set, append, insert) is that element: a NaN keeps the
//    very object (others only their numbers, which is all they can show).
// Reads (everything const) may run on many threads at once: the one cache
// they share, the NaN objects handed out, is kept under a lock. A change runs
// alone, as for every value.
class ValueVectorNumbers {
public:
  // Where the elements of one buffer keep their identity: the NaN objects
  // handed out for them, held weakly.
  struct Origin;

  // count numbers of the kind code (UInt8 to Double) at numbers, copied.
  ValueVectorNumbers(TypeCode code, const void *numbers, uint64_t count);
  // The same elements: the bytes copied, the identities shared.
  ValueVectorNumbers(const ValueVectorNumbers &other);
  ValueVectorNumbers &operator=(const ValueVectorNumbers &) = delete;
  ~ValueVectorNumbers();

  // f.operator()<N>() for the plain number type N of the numeric kind code
  // (UInt8 to Double; any other code as Double).
  template <class F> static decltype(auto) byKind(TypeCode code, F &&f) {
    switch (code) {
    case TypeCode::UInt8: return f.template operator()<uint8_t>();
    case TypeCode::UInt16: return f.template operator()<uint16_t>();
    case TypeCode::UInt32: return f.template operator()<uint32_t>();
    case TypeCode::UInt64: return f.template operator()<uint64_t>();
    case TypeCode::Int8: return f.template operator()<int8_t>();
    case TypeCode::Int16: return f.template operator()<int16_t>();
    case TypeCode::Int32: return f.template operator()<int32_t>();
    case TypeCode::Int64: return f.template operator()<int64_t>();
    case TypeCode::Float: return f.template operator()<float>();
    default: return f.template operator()<double>();
    }
  }

  // Whether x is a NaN (never, for an integer type).
  template <class N> static bool isNaN(N x) {
    if constexpr (std::is_floating_point_v<N>)
      return x != x;
    else
      return false;
  }

  // The bytes of one number of the kind code (UInt8 to Double), else a panic.
  static std::size_t width(TypeCode code);

  TypeCode code() const { return _code; }
  uint64_t size() const { return _bytes.size() >> _shift; }
  // The numbers, size() of the kind's type in host order.
  const uint8_t *data() const { return _bytes.data(); }
  template <class N> N number(uint64_t index) const {
    N number;
    std::memcpy(&number, _bytes.data() + index * sizeof(N), sizeof(N));
    return number;
  }

  // The operations of a vector store; values given are of the element kind.
  std::shared_ptr<Value> at(uint64_t index) const;
  void set(uint64_t index, const std::shared_ptr<Value> &value);
  void append(const std::shared_ptr<Value> &value);
  void insert(uint64_t index, const std::shared_ptr<Value> &value);
  std::shared_ptr<Value> pop(uint64_t index);
  void clear();
  // New elements are zeros, the kind's default.
  void resize(uint64_t size);
  void reserve(uint64_t count);
  uint64_t capacity() const;
  void shrink_to_fit();
  void exchange(uint64_t i, uint64_t j);
  // The other's elements, in order (other may be this one: it doubles).
  void extend(const ValueVectorNumbers &other);
  // Those elements, each of the kind (a number, which nothing changes).
  void extend(const std::vector<std::shared_ptr<const Value>> &elements);
  // count numbers of the kind's type, each a new element of its own.
  void appendNumbers(const void *numbers, uint64_t count);

  // The first element, and the number of elements, that value's equal holds
  // against (value of the kind).
  std::optional<uint64_t> index(const Value &value) const;
  uint64_t count(const Value &value) const;
  // The vector's hash: the elements' hashes combined in order.
  uint64_t hash() const;
  // Whether element index is the very object value / the very element
  // otherIndex of other (asked of NaN elements, where it decides equal).
  bool isElement(uint64_t index, const Value *value) const;
  bool sameElement(uint64_t index, const ValueVectorNumbers &other, uint64_t otherIndex) const;

private:
  // An element's identity: an object, or a slot of an origin.
  struct Identity {
    std::shared_ptr<Origin> origin;
    uint64_t slot = 0;
    std::shared_ptr<Value> object;
  };
  // The identities kept apart from the origin's, by index, in blocks of
  // neighbouring indices that each add a step of their own to theirs: a
  // change of one element costs a look-up and a block, wherever it is, and
  // a change that moves every element after one (insert, pop) a block and
  // the steps of those after it.
  class Entries {
  public:
    const Identity *find(uint64_t index) const;
    // The identity of index, in place of any it had.
    void set(uint64_t index, Identity identity);
    void erase(uint64_t index);
    // Adds delta to every index from index on; none then meets one below.
    void move(uint64_t index, int64_t delta);
    // Drops every entry from index on.
    void truncate(uint64_t index);
    void clear() { _blocks.clear(); }

  private:
    struct Block {
      // An entry's index is its key plus step (in the wrapping arithmetic
      // of uint64_t).
      uint64_t step = 0;
      std::vector<std::pair<uint64_t, Identity>> entries;
      uint64_t indexOf(const std::pair<uint64_t, Identity> &entry) const { return entry.first + step; }
      uint64_t last() const { return indexOf(entries.back()); }
      // Where the first entry at index or above is (entries.size() if none).
      std::size_t from(uint64_t index) const;
    };
    // Where the first block that holds index or an index above it is
    // (_blocks.size() if none).
    std::size_t _blockOf(uint64_t index) const;
    std::vector<Block> _blocks;
  };

  bool _isNaN(uint64_t index) const;
  template <class N> bool _nan(uint64_t index) const { return isNaN(number<N>(index)); }
  // The identity of a NaN element: its entry, else its slot of the origin.
  std::optional<Identity> _identityOf(uint64_t index) const;
  const Identity *_entry(uint64_t index) const;
  // Element index as value from now on: its number, and its object when a NaN.
  void _put(uint64_t index, const std::shared_ptr<Value> &value);
  void _eraseEntry(uint64_t index);
  void _setEntry(uint64_t index, Identity identity);
  // Gives every NaN element from index on that takes its identity from the
  // origin an entry, and ends the origin's reach there: for the changes that
  // move elements to other indices.
  void _pin(uint64_t index);
  // Adds delta to the index of every entry from index on.
  void _moveEntries(uint64_t index, int64_t delta);
  void _writeNumber(uint64_t index, const Value &value);

  TypeCode _code;
  int _shift;
  std::vector<uint8_t> _bytes;
  // Elements below _originReach take their identity from _origin's slot of
  // their index, unless an entry says otherwise. Only the float kinds keep
  // identities (only a NaN is unequal to itself), and only those of NaNs.
  std::shared_ptr<Origin> _origin;
  uint64_t _originReach = 0;
  Entries _entries;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
