/*
 * Keeps an array's positions, values and visible flags in three parallel vectors, so an insertion
 * must touch all three at the same place. The hash table of places and the Fenwick tree are caches
 * derived from them: insertAt and hold update these where that is cheap and otherwise leave them
 * stale, and place, contains and visiblePlace bring them up to date on demand. Those lookups are
 * const yet write the caches, so calls on one order from several threads need a lock.
 */
#include "Tavik_ValueXArrayOrder.h"

#include "Tavik_Value.h"

#include <algorithm>
#include <bit>

namespace Tavik {

namespace {

// The number of places that tree node j sums: 12 (binary 1100) gives 4, so node 12 covers the
// places 8 to 11.
uint64_t lowestBitOf(uint64_t j) { return j & (~j + 1); }

} // namespace

void ValueXArrayOrder::Places::clear() {
  _slots.clear();
  _count = 0;
  _shift = 64;
}

// Needs a table with slots, as a shift by the cleared 64 would be undefined; find and emplace see
// to that first. With 16 slots the shift is 60 and the result is 0 to 15.
uint64_t ValueXArrayOrder::Places::_home(const UUId &position) const {
  // Fibonacci hashing: the high bits of the product spread ids that differ
  // in a few bits only.
  return (position.hash() * 0x9E3779B97F4A7C15ull) >> _shift;
}

void ValueXArrayOrder::Places::reserve(uint64_t count) {
  uint64_t capacity = 16;
  while (capacity * 5 < count * 8)
    capacity *= 2;
  if (capacity > _slots.size())
    _rehash(capacity);
}

// The capacity must be a power of two, for the mask as for the shift, and _shift must be set
// before the loop, where _home reads it.
void ValueXArrayOrder::Places::_rehash(uint64_t capacity) {
  std::vector<Slot> old(capacity);
  old.swap(_slots);
  _shift = static_cast<unsigned>(64 - std::countr_zero(capacity));
  const uint64_t mask = capacity - 1;
  for (const auto &slot : old) {
    if (!slot.position.isValid())
      continue;
    uint64_t at = _home(slot.position);
    while (_slots[at].position.isValid())
      at = (at + 1) & mask;
    _slots[at] = slot;
  }
}

// Room is made before the search, so a position already there may still grow the table. The slots
// this keeps empty are what end the probing here and in find. Of 16 slots ten are filled; the
// eleventh position doubles them.
bool ValueXArrayOrder::Places::emplace(const UUId &position, uint64_t place) {
  if ((_count + 1) * 8 > _slots.size() * 5)
    _rehash(_slots.empty() ? 16 : _slots.size() * 2);
  const uint64_t mask = _slots.size() - 1;
  for (uint64_t at = _home(position);; at = (at + 1) & mask) {
    Slot &slot = _slots[at];
    if (slot.position == position)
      return false;
    if (!slot.position.isValid()) {
      slot.position = position;
      slot.place = place;
      ++_count;
      return true;
    }
  }
}

uint64_t *ValueXArrayOrder::Places::find(const UUId &position) {
  if (_slots.empty())
    return nullptr;
  const uint64_t mask = _slots.size() - 1;
  for (uint64_t at = _home(position);; at = (at + 1) & mask) {
    Slot &slot = _slots[at];
    if (slot.position == position)
      return &slot.place;
    if (!slot.position.isValid())
      return nullptr;
  }
}

ValueXArrayOrder::ValueXArrayOrder() : _positions{UUId::Invalid()}, _values(1), _visible{0}, _tree{0} {}

ValueXArrayOrder::ValueXArrayOrder(const ValueXArrayOrder &other)
    : _positions(other._positions), _values(other._values), _visible(other._visible),
      _valueCount(other._valueCount), _visibleCount(other._visibleCount), _placesMade(false),
      _tree(other._tree), _treeKnown(other._treeKnown) {}

ValueXArrayOrder &ValueXArrayOrder::operator=(const ValueXArrayOrder &other) {
  if (this != &other)
    *this = ValueXArrayOrder(other);
  return *this;
}

void ValueXArrayOrder::_needPlaces() const {
  if (_placesMade)
    return;
  const uint64_t last = _positions.size() - 1;
  _places.clear();
  _places.reserve(last);
  for (uint64_t place = 0; place < last; ++place)
    _places.emplace(_positions[place], place);
  _placesKnown = last;
  _searched = 0;
  _placesMade = true;
}

std::optional<UUId> ValueXArrayOrder::assign(std::vector<UUId> positions) {
  const UUId &end = UUId::Invalid();
  if (positions.empty() || positions.back() != end)
    return end;
  Places places;
  const uint64_t last = positions.size() - 1;
  places.reserve(last);
  for (uint64_t place = 0; place < last; ++place)
    if (positions[place] == end || !places.emplace(positions[place], place))
      return positions[place];
  _positions = std::move(positions);
  _values.assign(_positions.size(), nullptr);
  _visible.assign(_positions.size(), 0);
  _valueCount = 0;
  _visibleCount = 0;
  _places = std::move(places);
  _placesKnown = last;
  _searched = 0;
  _placesMade = true;
  _tree.assign(1, 0);
  _treeKnown = false;
  return std::nullopt;
}

bool ValueXArrayOrder::contains(const UUId &position) const {
  if (!position.isValid())
    return true;
  _needPlaces();
  return _places.find(position) != nullptr;
}

std::optional<uint64_t> ValueXArrayOrder::place(const UUId &position) const {
  const uint64_t last = _positions.size() - 1;
  if (!position.isValid())
    return last;
  _needPlaces();
  uint64_t *known = _places.find(position);
  if (known == nullptr)
    return std::nullopt;
  // An insertion only raises places, and _placesKnown drops to the place of the insertion, so a
  // stale entry is never below it. With A B C and X put at place 1, B's entry still says 1,
  // _placesKnown is 1, and the search from there finds B at 2.
  if (*known < _placesKnown)
    return *known;
  // Not in front of _placesKnown, since every place there is known.
  auto from = _positions.begin() + static_cast<std::ptrdiff_t>(_placesKnown);
  const uint64_t found =
      static_cast<uint64_t>(std::find(from, _positions.end() - 1, position) - _positions.begin());
  *known = found;
  // With last 100 and 20 places known, two searches that end at place 59 cost 40 each and reach
  // the 80 unknown ones, which brings on the refresh.
  _searched += found - _placesKnown + 1;
  if (_searched >= last - _placesKnown)
    _refreshPlaces();
  return found;
}

void ValueXArrayOrder::_refreshPlaces() const {
  const uint64_t last = _positions.size() - 1;
  for (uint64_t place = _placesKnown; place < last; ++place)
    *_places.find(_positions[place]) = place;
  _placesKnown = last;
  _searched = 0;
}

uint64_t ValueXArrayOrder::insertAt(uint64_t place, const UUId &position) {
  const uint64_t last = _positions.size() - 1;
  _needPlaces();
  _places.emplace(position, place);
  _positions.insert(_positions.begin() + static_cast<std::ptrdiff_t>(place), position);
  _values.insert(_values.begin() + static_cast<std::ptrdiff_t>(place), nullptr);
  _visible.insert(_visible.begin() + static_cast<std::ptrdiff_t>(place), 0);
  if (place == last) {
    // The new last place of the tree, holding no visible place.
    if (_placesKnown == last)
      _placesKnown = last + 1;
    if (_treeKnown) {
      // Node j sums the new place, which adds 0, and the smaller nodes inside its range: node 4
      // takes nodes 3 and 2.
      const uint64_t j = last + 1;
      _tree.push_back(0);
      for (uint64_t step = 1; step < lowestBitOf(j); step <<= 1)
        _tree[j] += _tree[j - step];
    }
  } else {
    _placesKnown = std::min(_placesKnown, place);
    _treeKnown = false;
  }
  return place;
}

void ValueXArrayOrder::hold(uint64_t place, std::shared_ptr<Value> value, bool visible) {
  visible = visible && value != nullptr;
  if ((_values[place] != nullptr) != (value != nullptr)) {
    if (value)
      ++_valueCount;
    else
      --_valueCount;
  }
  _values[place] = std::move(value);
  // Read before the flag is overwritten: the count and the tree change by the difference, so
  // another value with the same visibility leaves both alone.
  const bool was = isVisible(place);
  _visible[place] = visible ? 1 : 0;
  if (was == visible)
    return;
  if (visible)
    ++_visibleCount;
  else
    --_visibleCount;
  if (place < _treeLength())
    _treeAdd(place, visible ? 1 : -1);
}

std::vector<std::shared_ptr<const Value>> ValueXArrayOrder::releaseValues() noexcept {
  return std::move(_values);
}

void ValueXArrayOrder::_treeAdd(uint64_t place, int64_t delta) const {
  if (!_treeKnown)
    return;
  const uint64_t n = _treeLength();
  // A delta of -1 becomes the largest uint64_t, and the wrapping addition takes one away. With n
  // 8, place 2 changes nodes 3, 4 and 8.
  for (uint64_t j = place + 1; j <= n; j += lowestBitOf(j))
    _tree[j] += static_cast<uint64_t>(delta);
}

void ValueXArrayOrder::_rebuildTree() const {
  const uint64_t n = _treeLength();
  _tree.assign(n + 1, 0);
  for (uint64_t j = 1; j <= n; ++j) {
    _tree[j] += _visible[j - 1];
    const uint64_t up = j + lowestBitOf(j);
    if (up <= n)
      _tree[up] += _tree[j];
  }
  _treeKnown = true;
}

std::optional<uint64_t> ValueXArrayOrder::visiblePlace(uint64_t i) const {
  if (i >= _visibleCount)
    return std::nullopt;
  const uint64_t n = _treeLength();
  // The end marker, when visible, is the last visible place.
  if (isVisible(n) && i == _visibleCount - 1)
    return n;
  if (!_treeKnown)
    _rebuildTree();
  uint64_t at = 0;
  // Skips a node's places when they hold at most i visible ones, and takes those off i. With flags
  // 1 0 1 1 and i 1, node 4 (sum 3) is too much, node 2 (sum 1) is skipped, node 3 (sum 1) is too
  // much for the remaining 0, and the answer is place 2.
  for (uint64_t step = std::bit_floor(n); step != 0; step >>= 1) {
    if (at + step <= n && _tree[at + step] <= i) {
      at += step;
      i -= _tree[at];
    }
  }
  return at;
}

} // namespace Tavik
