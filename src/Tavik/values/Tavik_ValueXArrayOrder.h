#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tavik {

class Value;

// The order of a position array's positions with the values held at them,
// and what answers questions about it without walking it: the place of a
// position, whether it is listed, the number of visible places, the place of
// the i-th visible one and the value held there.
//
// The order is a plain vector ending with the end marker (the nil UUId),
// each position once, beside a vector of the value held at each place (null
// where none) and whether it is visible; the array decides which places are
// visible. The lookups beside the order are kept up to date as positions come
// in:
// - every position but the end marker maps to its place. An insertion in
//   front of others shifts their places; rewriting them all would cost more
//   than the insertion, so the places from the first shifted one on count as
//   unknown and a lookup there searches the order from that point (no more
//   than a search of the whole order costs). Once such searches have cost as
//   much as refreshing the unknown places, they are refreshed.
// - the visible places before the end marker are counted by a Fenwick tree;
//   an insertion in front of the end marker extends it, an insertion
//   elsewhere leaves it to be rebuilt when next asked.
// Appending in front of the end marker keeps everything known: an append, a
// size, a place and the i-th visible place each cost O(1) or O(log n).
class ValueXArrayOrder {
public:
  // The end marker alone, not visible.
  ValueXArrayOrder();
  // A copy leaves out the places of the positions, made again on first need:
  // a copied array is often only read or written whole.
  ValueXArrayOrder(const ValueXArrayOrder &other);
  ValueXArrayOrder &operator=(const ValueXArrayOrder &other);
  ValueXArrayOrder(ValueXArrayOrder &&) = default;
  ValueXArrayOrder &operator=(ValueXArrayOrder &&) = default;
  // The given order, no place holding a value. A position listed twice is answered
  // (the first one found again) and the order is left as it was; so is an
  // order that does not end with the end marker (answering the end marker).
  std::optional<UUId> assign(std::vector<UUId> positions);

  const std::vector<UUId> &positions() const { return _positions; }
  uint64_t size() const { return _positions.size(); }
  bool contains(const UUId &position) const;
  // The place of a listed position in the order, from 0.
  std::optional<uint64_t> place(const UUId &position) const;
  // Puts a position that is not listed in front of the one at place, holding
  // nothing; answers its place (which is place).
  uint64_t insertAt(uint64_t place, const UUId &position);

  bool isVisible(uint64_t place) const { return _visible[place] != 0; }
  // The value held at the place, null when it holds none; for reading only
  // (the array hands its values out to change where it is held to change).
  const std::shared_ptr<const Value> &value(uint64_t place) const { return _values[place]; }
  const std::vector<std::shared_ptr<const Value>> &values() const { return _values; }
  // Holds the value at the place (none for null), visible or not; a place
  // without a value is never visible.
  void hold(uint64_t place, std::shared_ptr<Value> value, bool visible);
  // Gives up every value held: the order is then fit only to be destroyed.
  std::vector<std::shared_ptr<const Value>> releaseValues() noexcept;
  uint64_t valueCount() const { return _valueCount; }
  uint64_t visibleCount() const { return _visibleCount; }
  // The place of the i-th visible place (from 0), empty when there are not
  // that many.
  std::optional<uint64_t> visiblePlace(uint64_t i) const;

private:
  // Every position but the end marker to a place: open addressing with
  // linear probing in one array at most 5/8 full, so that a lookup reads one
  // or two cache lines rather than a chain of nodes. The end marker marks an
  // empty slot.
  class Places {
  public:
    void clear();
    void reserve(uint64_t count);
    // False, changing nothing, when the position is there already.
    bool emplace(const UUId &position, uint64_t place);
    // The place of the position, null when it is not there.
    uint64_t *find(const UUId &position);

  private:
    struct Slot {
      UUId position;
      uint64_t place = 0;
    };
    uint64_t _home(const UUId &position) const;
    void _rehash(uint64_t capacity);

    std::vector<Slot> _slots;
    uint64_t _count = 0;
    unsigned _shift = 64;
  };

  void _needPlaces() const;
  void _refreshPlaces() const;
  void _rebuildTree() const;
  void _treeAdd(uint64_t place, int64_t delta) const;
  uint64_t _treeLength() const { return _positions.size() - 1; }

  std::vector<UUId> _positions;
  // The value held at each place, null where none, and whether it is visible.
  std::vector<std::shared_ptr<const Value>> _values;
  std::vector<uint8_t> _visible;
  uint64_t _valueCount = 0;
  uint64_t _visibleCount = 0;
  // Every position but the end marker to its place; an entry below
  // _placesKnown is exact, any other may be stale.
  mutable Places _places;
  mutable uint64_t _placesKnown = 0;
  // False in a copy until the places are first needed.
  mutable bool _placesMade = true;
  // The places searched since the last refresh.
  mutable uint64_t _searched = 0;
  // Fenwick tree (from 1) of the visible flags of the places before the end
  // marker, valid when _treeKnown.
  mutable std::vector<uint64_t> _tree;
  mutable bool _treeKnown = true;
};

} // namespace Tavik
